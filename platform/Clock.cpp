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

uint32_t TickCount() {
    if (TickSource source = g_tickSource.load(std::memory_order_relaxed)) return source();
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace platform
