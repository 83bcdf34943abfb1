// Elapsed milliseconds from the tick counter, across its 32-bit wrap.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "link/CTimer.h"
#include "platform/Clock.h"

namespace {

// A tick counter the test sets by hand.
class SteppedTimer : public CTimer {
  public:
    // Stands still until the test assigns it, so elapsed times are exact.
    uint32_t now = 0;
    uint32_t start() const { return startTicks; }
    uint32_t last() const { return lastTicks; }

  protected:
    // Start() and Elapsed() get their ticks through this override, which is how the cases below
    // reach the wrap without waiting.
    uint32_t Now() override { return now; }
};

TEST(Timer, MeasuresFromTheSameStartEveryTime) {
    CTimer timer;
    timer.Start();
    int32_t first = timer.Elapsed();
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int32_t second = timer.Elapsed();
    EXPECT_GE(second, 30);
    EXPECT_LT(second, 500);
    // Had the second call restarted the measurement, this one would come out near 0 instead of at
    // least 30.
    EXPECT_GE(timer.Elapsed(), second);
}

TEST(Timer, ElapsedIsRightAcrossTheWrap) {
    // The difference is taken modulo 2^32: from 0xFFFFFFF0 to 0x10 is 16 ticks up to the wrap and
    // 16 after it, 32 in all. The last row is the largest value an int32_t result can hold.
    const struct {
        uint32_t start, now;
        int32_t elapsed;
    } cases[] = {
        {0xFFFFFFF0u, 0x10u, 32}, {0xFFFFFFFFu, 0u, 1}, {0xFFFFFF00u, 0x100u, 512},
        {100u, 100u, 0},          {100u, 350u, 250},    {0u, 0x7FFFFFFFu, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        SteppedTimer timer;
        EXPECT_EQ(timer.start(), 0u);
        EXPECT_EQ(timer.last(), 0u);
        timer.now = c.start;
        EXPECT_EQ(timer.Start(), c.start);
        timer.now = c.now;
        EXPECT_EQ(timer.Elapsed(), c.elapsed) << std::hex << c.start << " -> " << c.now;
        EXPECT_EQ(timer.last(), c.now);
        EXPECT_EQ(timer.start(), c.start);
    }
}

TEST(Timer, TickCountFollowsTheMonotonicClock) {
    uint32_t before = platform::TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Unsigned subtraction stays right even if the counter wraps during the sleep.
    uint32_t ms = platform::TickCount() - before;
    EXPECT_GE(ms, 50u);
    EXPECT_LT(ms, 500u);
}

}  // namespace
