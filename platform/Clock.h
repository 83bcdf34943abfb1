#ifndef VESKA_PLATFORM_CLOCK_H
#define VESKA_PLATFORM_CLOCK_H

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, wrapping after about 49.7 days like a tick counter.
uint32_t TickCount();

}  // namespace platform

#endif
