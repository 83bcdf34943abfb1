#include "message/RequestGate.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

enum class State { Idle, Before, Written };

std::mutex g_mutex;
State g_state = State::Idle;
std::vector<RequestGate::Action> g_held;
std::atomic<RequestGate::WrittenHook> g_hook{nullptr};

}  // namespace

void RequestGate::Begin() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State::Before;
    g_held.clear();
}

void RequestGate::Written() {
    std::vector<Action> held;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_state != State::Before) return;
        g_state = State::Written;
        held.swap(g_held);
    }
    // Outside the lock: an action writes to the line and may call the host.
    for (Action& action : held) action();
    if (WrittenHook hook = g_hook.load()) hook();
}

int RequestGate::End() {
    std::vector<Action> dropped;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_state = State::Idle;
        dropped.swap(g_held);
    }
    return static_cast<int>(dropped.size());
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
    g_held.push_back(std::move(action));
    return Abort::Held;
}

void RequestGate::SetWrittenHook(WrittenHook hook) {
    g_hook.store(hook);
}
