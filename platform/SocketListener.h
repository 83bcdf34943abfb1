// A listening TCP socket for the server role: the terminal connects to the till.
#ifndef VESKA_PLATFORM_SOCKETLISTENER_H
#define VESKA_PLATFORM_SOCKETLISTENER_H

#include <memory>
#include <string>

#include "platform/SocketLine.h"

namespace platform {

class SocketListener {
  public:
    SocketListener() = default;
    ~SocketListener();
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

    // Binds address (a name, IPv4 or IPv6; "" or "0.0.0.0" for every IPv4 address) and port,
    // and listens. Port 0 takes a free port (see port()).
    bool listen(const std::string& address, int port, SocketFailure& failure);
    bool isListening() const { return fd_ >= 0; }
    int port() const { return port_; }
    // The next connection within timeoutMs (0: only one already waiting), or nullptr.
    std::unique_ptr<SocketLine> accept(int timeoutMs);
    void close();

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace platform

#endif
