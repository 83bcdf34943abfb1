/*
 * Reads the wall clock through an atomic function pointer: while it is null CLOCK_REALTIME
 * answers, otherwise the function set there does.
 */
#include "journal/Clock.h"

#include <atomic>

namespace journal {

namespace {

std::atomic<ClockFunction> g_clock{nullptr};

}  // namespace

struct timespec WallClock() {
    if (ClockFunction clock = g_clock.load(std::memory_order_relaxed)) return clock();
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

void SetWallClock(ClockFunction clock) {
    g_clock.store(clock);
}

}  // namespace journal
