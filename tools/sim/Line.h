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
