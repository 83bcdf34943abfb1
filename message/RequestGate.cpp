#include "message/RequestGate.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

enum class State { Idle, Before, Written };

std::mutex g_mutex;
State g_state = State::Idle;
// The held aborts, chained in the order they were asked for, and how many.
RequestGate::Action g_held;
int g_heldCount = 0;
std::atomic<RequestGate::WrittenHook> g_hook{nullptr};

}  // namespace

void RequestGate::Begin() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State::Before;
    g_held = nullptr;
    g_heldCount = 0;
}

void RequestGate::Written() {
    Action held;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_state != State::Before) return;
        g_state = State::Written;
        held.swap(g_held);
        g_heldCount = 0;
    }
    // Outside the lock: an action writes to the line and may call the host.
    if (held) held();
    if (WrittenHook hook = g_hook.load()) hook();
}

int RequestGate::End() {
    Action dropped;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_state = State::Idle;
        dropped.swap(g_held);
        std::swap(count, g_heldCount);
    }
    return count;
}

RequestGate::Abort RequestGate::WhenWritten(Action action) {
    std::lock_guard<std::mutex> lock(g_mutex);
    switch (g_state) {
        case State::Idle:
            return Abort::NoOperation;
        case State::Written:
            return Abort::Now;
        case State::Before:
            break;
    }
    if (g_held) {
        // A plain container of actions would add a standard-library instantiation to the
        // library's exports.
        g_held = [first = std::move(g_held), next = std::move(action)] {
            first();
            next();
        };
    } else {
        g_held = std::move(action);
    }
    ++g_heldCount;
    return Abort::Held;
}

void RequestGate::SetWrittenHook(WrittenHook hook) {
    g_hook.store(hook);
}
