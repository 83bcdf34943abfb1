// The moment an operation's request is on the line, for one line. An abort asked for earlier
// would reach the terminal ahead of the request, with nothing to abort: it is held until the
// request has been written, and dropped when the operation ends first. Safe from any thread.
#ifndef VESKA_MESSAGE_REQUESTGATE_H
#define VESKA_MESSAGE_REQUESTGATE_H

#include <functional>
#include <mutex>

class RequestGate {
  public:
    using Action = std::function<void()>;
    // Runs on the operation's thread once its request is out, after the held actions.
    using WrittenHook = void (*)(void* context);

    enum class Abort {
        Now,          // the request is out: the action ran at once, before the operation could end
        Held,         // the action runs once the request has been written
        NoOperation,  // no operation that sends a request holds the line
    };

    // An operation that sends a request has claimed the line; it is not yet written. The hook
    // (may be null) is this operation's.
    void Begin(WrittenHook hook = nullptr, void* context = nullptr);
    // The operation's request has been written (its first copy): the held actions run now, on
    // this thread, then the hook. Only the first call after Begin() does anything.
    void Written();
    // The operation's request was written since Begin().
    bool WasWritten();
    // The operation has ended: held actions are dropped. Returns how many were (of those
    // counted).
    int End();

    // Runs action at once when the request is out, under the gate's lock so that the operation
    // cannot end (and another begin) while it runs; holds it when the request is still to be
    // written; does nothing without an operation.
    // counted false: a held action that the caller reports itself when it is dropped.
    Abort WhenWritten(Action action, bool counted = true);

  private:
    enum class State { Idle, Before, Written };

    std::mutex mutex_;
    State state_ = State::Idle;
    bool written_ = false;
    // The held aborts, chained in the order they were asked for, and how many.
    Action held_;
    int heldCount_ = 0;
    WrittenHook hook_ = nullptr;
    void* hookContext_ = nullptr;
};

#endif
