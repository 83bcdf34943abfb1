#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace platform {

namespace {
std::atomic<TickSource> g_tickSource{nullptr};
}

void SetTickSource(TickSource source) {
    g_tickSource.store(source);
}

int64_t MonotonicMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + static_cast<int64_t>(ts.tv_nsec) / 1000000;
}

uint32_t TickCount() {
    if (TickSource source = g_tickSource.load(std::memory_order_relaxed)) return source();
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicMs()));
}

}  // namespace platform
