/*
 * Times a span from two readings of Now, which a subclass can override.
 */
#include "link/CTimer.h"

#include "platform/Clock.h"

uint32_t CTimer::Now() {
    return platform::TickCount();
}

uint32_t CTimer::Start() {
    startTicks = Now();
    return startTicks;
}

int32_t CTimer::Elapsed() {
    lastTicks = Now();
    return static_cast<int32_t>(lastTicks - startTicks);
}
