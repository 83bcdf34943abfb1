// The operations the link layer needs from a line to the terminal: its bytes, and its own life
// (open, reopen, connect, accept, hang-up). A serial device, a network connection in either role
// and a line in memory (for fuzzing) all plug in here; the frame port above never asks which one
// it holds. A line handed over open needs none of the life: the defaults say so.
#ifndef VESKA_PLATFORM_SERIALLINE_H
#define VESKA_PLATFORM_SERIALLINE_H

#include <cstddef>
#include <string>

namespace platform {

class LineWatcher;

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

    // The line's own life; what happens is told to the watcher (platform/LineEvents.h).
    // Opens the line as it was set up (a device, a connection, a listener and the terminal's
    // connection); false when it is not open.
    virtual bool open() { return isOpen(); }
    // Opens it again after it went down; false when it cannot, or is not back.
    virtual bool reopen() { return false; }
    // Readies it for an operation: a network line connects again or takes the terminal's
    // connection.
    virtual void prepare() {}
    // Called before and after each wait for a frame: a line that takes connections deals with
    // those waiting, a connection found lost is told.
    virtual void attend() {}
    // False while there is nothing to carry bytes: a device that could not be opened, a network
    // line that never had a connection. A line closed since it was opened is still present.
    virtual bool present() const { return true; }
    // False once a line that comes and goes (a connection) has lost its far end.
    virtual bool connected() const { return true; }
    // A whole frame came from the far end: it speaks the terminal's language.
    virtual void heard() {}
    // Who is told what happens to the line from now on; nullptr: nobody.
    virtual void watch(LineWatcher* /*watcher*/) {}
};

}  // namespace platform

#endif
