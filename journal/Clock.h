// The wall clock the journal reads, replaceable so that a test can move it without changing
// the machine's.
#ifndef VESKA_JOURNAL_CLOCK_H
#define VESKA_JOURNAL_CLOCK_H

#include <ctime>

namespace journal {

using ClockFunction = struct timespec (*)();

// The time now: CLOCK_REALTIME unless a test set another clock.
struct timespec WallClock();
// nullptr puts the real clock back.
void SetWallClock(ClockFunction clock);

}  // namespace journal

#endif
