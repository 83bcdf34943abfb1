// A COM port on Windows, driven with overlapped I/O: exclusive (a named object per port holds it
// even where the driver lets a second open through), raw, every wait bounded by the library's
// own clock. It needs neither WaitCommEvent nor the driver's "return at the first byte"
// time-outs: a wait is a one-byte read, cancelled when the time is up.
#ifndef VESKA_PLATFORM_WIN32_COMLINE_H
#define VESKA_PLATFORM_WIN32_COMLINE_H

#include <windows.h>

#include <string>

#include "platform/LineFactory.h"
#include "platform/SerialLine.h"

namespace platform {

class ComLine : public SerialLine {
  public:
    ComLine() = default;
    ~ComLine() override;
    ComLine(const ComLine&) = delete;
    ComLine& operator=(const ComLine&) = delete;

    // The steps of opening, in order, as the termios line has them; the error is Windows' own.
    bool openDevice(const std::string& path);
    bool readSettings();
    bool applySettings(const LineSettings& settings);
    void raiseRts();  // optional: a line without modem control refuses it
    bool writeSettings();
    bool setTimeouts();
    void abandon();

    bool isOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
    long read(char* buf, size_t max, int timeoutMs) override;
    bool waitReadable(int timeoutMs) override;
    long write(const char* buf, size_t len, int timeoutMs) override;
    void purge() override;
    void close() override;
    int lastError() const override { return static_cast<int>(lastError_); }
    long handleValue() const override;

    bool hungUp() const { return hungUp_; }
    // The name of the object that holds a device: one per port, whatever case it is named in.
    static std::wstring HoldName(const std::string& path);

  private:
    // 1: a byte came (in held_), 0: the time ran out, -1: the line is gone.
    int waitByte(long deadlineMs);
    // What the driver has queued, without waiting; -1 when the line is gone.
    long takeQueued(char* buf, size_t max);
    bool gone(DWORD error);
    void waitOut(long deadlineMs);
    void drainOutput();
    void release();

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE hold_ = nullptr;  // the port's named object
    HANDLE readEvent_ = nullptr;
    HANDLE writeEvent_ = nullptr;
    DWORD lastError_ = 0;
    bool hungUp_ = false;
    bool haveHeld_ = false;
    char held_ = 0;
    bool haveSaved_ = false;
    DCB saved_{};
    COMMTIMEOUTS savedTimeouts_{};
    DCB wanted_{};
    int baud_ = 19200;
};

}  // namespace platform

#endif
