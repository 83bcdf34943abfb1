#include "message/RequestGate.h"

#include <utility>

void RequestGate::Begin(WrittenHook hook, void* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::Before;
    written_ = false;
    held_ = nullptr;
    heldCount_ = 0;
    hook_ = hook;
    hookContext_ = context;
}

void RequestGate::Written() {
    Action held;
    WrittenHook hook = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Before) return;
        state_ = State::Written;
        written_ = true;
        held.swap(held_);
        heldCount_ = 0;
        hook = hook_;
        context = hookContext_;
    }
    // Outside the lock: an action writes to the line and may call the host.
    if (held) held();
    if (hook != nullptr) hook(context);
}

bool RequestGate::WasWritten() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

int RequestGate::End() {
    Action dropped;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = State::Idle;
        hook_ = nullptr;
        hookContext_ = nullptr;
        dropped.swap(held_);
        std::swap(count, heldCount_);
    }
    return count;
}

RequestGate::Abort RequestGate::WhenWritten(Action action, bool counted) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (state_) {
        case State::Idle:
            return Abort::NoOperation;
        case State::Written:
            // Under the lock: the operation's end waits for the abort to be on the line.
            action();
            return Abort::Now;
        case State::Before:
            break;
    }
    if (held_) {
        // A plain container of actions would add a standard-library instantiation to the
        // library's exports.
        held_ = [first = std::move(held_), next = std::move(action)] {
            first();
            next();
        };
    } else {
        held_ = std::move(action);
    }
    if (counted) ++heldCount_;
    return Abort::Held;
}
