// A serial device (or pseudo-terminal) driven through termios: exclusive, raw, non-blocking,
// with every wait bounded by poll().
#ifndef VESKA_PLATFORM_TERMIOSLINE_H
#define VESKA_PLATFORM_TERMIOSLINE_H

#include <termios.h>

#include <string>

#include "platform/LineFactory.h"
#include "platform/SerialLine.h"

namespace platform {

class TermiosLine : public SerialLine {
  public:
    TermiosLine() = default;
    ~TermiosLine() override;
    TermiosLine(const TermiosLine&) = delete;
    TermiosLine& operator=(const TermiosLine&) = delete;

    // The steps of opening, in order; each reports failure through its result and errno.
    bool openDevice(const std::string& path);  // exclusive: flock and TIOCEXCL
    bool readSettings();                       // saves them for close
    bool applySettings(const LineSettings& settings);
    // The same from a text such as "baud=19200 data=8 parity=n stop=1"; a part left out is
    // left as the line has it.
    bool applyMode(const std::string& modeString);
    void raiseRts();  // optional: a pty has no modem lines
    bool writeSettings();
    bool setTimeouts();
    // Closes without restoring, after a failed open.
    void abandon();

    bool isOpen() const override { return fd_ >= 0; }
    long read(char* buf, size_t max, int timeoutMs) override;
    bool waitReadable(int timeoutMs) override;
    long write(const char* buf, size_t len, int timeoutMs) override;
    void purge() override;
    void close() override;
    int lastError() const override { return lastError_; }
    long handleValue() const override { return fd_; }

    bool hungUp() const { return hungUp_; }

  private:
    void waitOut(long deadlineMs);
    void drainOutput();
    // Data bits, parity ('n', 'e', 'o') and stop bits of -1 (parity 0) stay as they are.
    bool applyParts(int baud, int data, char parity, int stop);

    int fd_ = -1;
    int lastError_ = 0;
    bool haveSaved_ = false;
    bool hungUp_ = false;
    bool readable_ = false;  // waitReadable saw input: the next read needs no poll first
    int customBaud_ = 0;
    int baud_ = 19200;  // for the time the output queue takes to leave
    struct termios saved_ {};
    struct termios wanted_ {};
};

}  // namespace platform

#endif
