// The moment an operation's request is on the line. An abort asked for earlier would reach the
// terminal ahead of the request, with nothing to abort: it is held until the request has been
// written, and dropped when the operation ends first. Safe from any thread.
#ifndef VESKA_MESSAGE_REQUESTGATE_H
#define VESKA_MESSAGE_REQUESTGATE_H

#include <functional>

class RequestGate {
  public:
    using Action = std::function<void()>;
    // Runs on the operation's thread once its request is out, after the held actions.
    using WrittenHook = void (*)();

    enum class Abort {
        Now,          // the request is out: the caller writes the abort itself
        Held,         // the action runs once the request has been written
        NoOperation,  // no operation that sends a request holds the line
    };

    // An operation that sends a request has claimed the line; it is not yet written.
    static void Begin();
    // The operation's request has been written (its first copy): the held actions run now, on
    // this thread, then the hook. Only the first call after Begin() does anything.
    static void Written();
    // The operation has ended: held actions are dropped. Returns how many were.
    static int End();

    static Abort WhenWritten(Action action);
    static void SetWrittenHook(WrittenHook hook);
};

#endif
