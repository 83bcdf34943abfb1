#ifndef VESKA_PLATFORM_CLOCK_H
#define VESKA_PLATFORM_CLOCK_H

#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock, for real waits on a real line: never simulated.
int64_t MonotonicMs();

// Milliseconds of a monotonic clock, wrapping after about 49.7 days like a tick counter.
uint32_t TickCount();

// Where TickCount reads its time: nullptr is the monotonic clock. A line that simulates the
// passing of time (bytes from memory, for fuzzing) installs its own counter, so that time-outs
// run out without waiting.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace platform

#endif
