// The operations the link layer needs from a serial line. The termios implementation serves
// real devices and pseudo-terminals; other implementations (in memory, for fuzzing) plug in
// through the same interface.
#ifndef VESKA_PLATFORM_SERIALLINE_H
#define VESKA_PLATFORM_SERIALLINE_H

#include <cstddef>
#include <string>

namespace platform {

class SerialLine {
  public:
    virtual ~SerialLine() = default;

    virtual bool isOpen() const = 0;
    // Waits up to timeoutMs for input and reads what is there, at most max bytes.
    // Returns the count read, 0 when the wait ran out, -1 when the line is gone (hung up,
    // closed); a gone line still takes the whole wait, so callers never spin on it.
    virtual long read(char* buf, size_t max, int timeoutMs) = 0;
    // Waits up to timeoutMs for input without reading it: false when none came. A line that
    // cannot tell says true, and its read waits instead.
    virtual bool waitReadable(int /*timeoutMs*/) { return true; }
    // Writes as much as it can within timeoutMs; returns the count written (0 when nothing).
    virtual long write(const char* buf, size_t len, int timeoutMs) = 0;
    // Drops pending input; what was written still leaves.
    virtual void purge() = 0;
    virtual void close() = 0;
    // The platform's number of the last error (errno), for messages.
    virtual int lastError() const = 0;
    // A value that identifies the open line in messages.
    virtual long handleValue() const = 0;
};

}  // namespace platform

#endif
