// The terminal's end of the line: the master of a new pseudo-terminal, or a real serial device.
#ifndef VESKA_TOOLS_SIM_LINE_H
#define VESKA_TOOLS_SIM_LINE_H

#include <memory>
#include <string>

#include "platform/TermiosLine.h"
#include "tools/peer/Pty.h"

namespace sim {

class Line {
  public:
    virtual ~Line() = default;
    virtual int fd() const = 0;
    // What the register opens: the pty's slave path, or the device.
    virtual std::string path() const = 0;
    // The terminal hangs up; the register's side sees the line go.
    virtual void close() = 0;
    bool closed() const { return fd() < 0; }
    // Ends the line abruptly: a reset on a connection, a hang-up elsewhere.
    virtual void reset() { close(); }
    // A line that takes a new connection after the last one ended (TCP); a pty or a device
    // ends with its hang-up.
    virtual bool reconnects() const { return false; }
    // Waits for the next connection until stopFd becomes readable; true when connected.
    virtual bool awaitPeer(int stopFd) {
        (void)stopFd;
        return false;
    }
    // Who is at the other end, for the log.
    virtual std::string peer() const { return path(); }
};

class PtyLine : public Line {
  public:
    // link, when not empty, becomes a symbolic link to the slave path until the line is gone.
    static std::unique_ptr<PtyLine> Open(const std::string& link, std::string& error);
    ~PtyLine() override;

    int fd() const override { return pty_.master(); }
    std::string path() const override { return pty_.slavePath(); }
    void close() override;

  private:
    PtyLine() = default;
    void removeLink();

    peer::Pty pty_;
    std::string link_;
};

class DeviceLine : public Line {
  public:
    // Raw 8N1 at baud.
    static std::unique_ptr<DeviceLine> Open(const std::string& device, int baud,
                                            std::string& error);

    int fd() const override { return line_.isOpen() ? static_cast<int>(line_.handleValue()) : -1; }
    std::string path() const override { return device_; }
    void close() override { line_.close(); }

  private:
    DeviceLine() = default;

    platform::TermiosLine line_;
    std::string device_;
};

}  // namespace sim

#endif
