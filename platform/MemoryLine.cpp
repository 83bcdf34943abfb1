/*
 * Plays back queued pieces of bytes as though a terminal had sent them, one piece at a time with a
 * silent read between. Writing releases the next held reply into the same queue that reading
 * drains. Waits only advance a tick counter, which is shared by every instance and can serve as
 * the platform's tick source.
 */
#include "platform/MemoryLine.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/Clock.h"

namespace platform {

namespace {
std::atomic<uint32_t> g_simulatedTicks{0};
}

void MemoryLine::UseSimulatedClock(bool on) {
    SetTickSource(on ? &MemoryLine::SimulatedNow : nullptr);
}

uint32_t MemoryLine::SimulatedNow() {
    return g_simulatedTicks.load();
}

void MemoryLine::arrive(std::string bytes) {
    if (pieces_.empty()) pausePending_ = false;
    pieces_.push_back(std::move(bytes));
}

void MemoryLine::reply(std::vector<std::string> pieces) {
    replies_.push_back(std::move(pieces));
}

long MemoryLine::silence(int timeoutMs) {
    ++silentReads_;
    // Clamped at 0, since a negative time-out cast to uint32_t would turn the counter back.
    g_simulatedTicks.fetch_add(static_cast<uint32_t>(std::max(timeoutMs, 0)));
    return 0;
}

// With pieces "ab" and "c" and max 8, successive reads return 2, 0 for the pause, 1, then 0 or,
// after hangUpWhenDrained(true), -1.
long MemoryLine::read(char* buf, size_t max, int timeoutMs) {
    if (!open_) {
        silence(timeoutMs);
        return -1;
    }
    if (max == 0) return 0;
    for (;;) {
        if (pieces_.empty()) {
            silence(timeoutMs);
            return hangUpWhenDrained_ ? -1 : 0;
        }
        if (pausePending_) {
            pausePending_ = false;
            return silence(timeoutMs);
        }
        const std::string& piece = pieces_.front();
        const size_t n = std::min(max, piece.size() - pos_);
        std::memcpy(buf, piece.data() + pos_, n);
        pos_ += n;
        if (pos_ == piece.size()) {
            pieces_.pop_front();
            pos_ = 0;
            pausePending_ = !pieces_.empty();
        }
        // An empty piece is only a pause.
        if (n > 0) return static_cast<long>(n);
    }
}

long MemoryLine::write(const char* buf, size_t len, int) {
    if (!open_) return 0;
    written_.append(buf, len);
    ++writes_;
    if (!replies_.empty()) {
        std::vector<std::string> next = std::move(replies_.front());
        replies_.pop_front();
        for (auto& piece : next) arrive(std::move(piece));
    }
    return static_cast<long>(len);
}

void MemoryLine::purge() {
    // While the pause is unread, the front piece has not arrived and must stay.
    if (pieces_.empty() || pausePending_) return;
    pieces_.pop_front();
    pos_ = 0;
    pausePending_ = !pieces_.empty();
}

}  // namespace platform
