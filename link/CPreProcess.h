// Frames on the line: wraps a message in a frame of a given type, and waits for the next frame
// from the terminal and classifies it.
#ifndef VESKA_LINK_CPREPROCESS_H
#define VESKA_LINK_CPREPROCESS_H

#include <string>

class CRS232;

class CPreProcess {
  public:
    CPreProcess() = default;
    virtual ~CPreProcess() = default;
    CPreProcess(const CPreProcess&) = delete;
    CPreProcess& operator=(const CPreProcess&) = delete;

    short PreSend(std::string data, std::string type);
    short PreReceive(std::string* data, int timeout);

    // Not owned: the frame layer never closes or deletes its port.
    CRS232* port = nullptr;
};

#endif
