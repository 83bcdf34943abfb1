// Frames to and from the register on the simulator's line, each one logged, every wait cut
// short when the simulator is asked to stop.
#ifndef VESKA_TOOLS_SIM_CHANNEL_H
#define VESKA_TOOLS_SIM_CHANNEL_H

#include <string>

#include "tools/peer/FrameIO.h"
#include "tools/sim/FrameLog.h"
#include "tools/sim/Line.h"

namespace sim {

class Channel {
  public:
    // stopFd becomes readable when the simulator must stop (a signal wrote to it).
    Channel(Line& line, FrameLog& log, bool crc, int baud, int stopFd)
        : line_(line), log_(log), crc_(crc), baud_(baud), stopFd_(stopFd) {}

    enum class Got { Frame, Timeout, Stopped, Gone };
    // The register's next frame; timeoutMs < 0 waits without limit.
    Got receive(peer::Frame& f, int timeoutMs);

    void send(const std::string& type, const std::string& data);
    // Bytes as they are (garbage, frames made by hand).
    void sendBytes(const std::string& bytes, const std::string& what);
    // The header of the next frame goes in two parts, ms apart.
    void splitNextHeader(int ms) { splitMs_ = ms; }
    // Sleeps; false when the simulator must stop.
    bool pause(int ms);

    bool stopping() const;
    bool crc() const { return crc_; }
    Line& line() { return line_; }
    FrameLog& log() { return log_; }

  private:
    void write(const std::string& bytes);
    void hintTrailer(const std::string& raw);

    Line& line_;
    FrameLog& log_;
    bool crc_;
    int baud_;
    int stopFd_;
    int splitMs_ = -1;
    bool hinted_ = false;
};

}  // namespace sim

#endif
