// Within operations the day's file is looked up at most once per kFileCheckMs, from one
// operation to the next as within one; another day still takes its own file at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tracing/TraceClock.h"
#include "tracing/CTracing.h"
#include "tracing/TracedOperation.h"

using testing_support::ReadFile;
using tracing_test::FixedClockTest;
using tracing_test::kBanner;
using tracing_test::kStamp;
using tracing_test::SetNow;

namespace {

class OperationFileCheck : public FixedClockTest {
  protected:
    void TearDown() override {
        tracer.CloseLogFile();
        FixedClockTest::TearDown();
    }
    std::string path() const { return ws.dir() + "/Log/2017_10_23.log"; }
    static std::string entry(const std::string& text) { return "\r\n" + kStamp + " - " + text; }
    CTracing tracer;
};

TEST_F(OperationFileCheck, ARenamedFileIsNoticedByALaterOperationAfterTheWindow) {
    {
        tracing::TracedOperation operation;
        tracer.Trace("before", 1);
        ASSERT_EQ(std::rename(path().c_str(), (path() + ".1").c_str()), 0);
        tracer.Trace("same operation", 1);
    }
    usleep((tracing::kFileCheckMs + 20) * 1000);
    tracing::TracedOperation next;
    tracer.Trace("after", 1);
    // Within an operation lines reach the file at its flush points.
    tracing::FlushEntries();
    EXPECT_EQ(ReadFile(path() + ".1"), kBanner + entry("before") + entry("same operation"));
    EXPECT_EQ(dayFile(), kBanner + entry("after"));
}

TEST_F(OperationFileCheck, ARenamedFileIsNoticedWithinTheOperationAfterTheWindow) {
    tracing::TracedOperation operation;
    tracer.Trace("before", 1);
    ASSERT_EQ(std::rename(path().c_str(), (path() + ".1").c_str()), 0);
    usleep((tracing::kFileCheckMs + 20) * 1000);
    tracer.Trace("after", 1);
    tracing::FlushEntries();
    EXPECT_EQ(ReadFile(path() + ".1"), kBanner + entry("before"));
    EXPECT_EQ(dayFile(), kBanner + entry("after"));
}

TEST_F(OperationFileCheck, ANewDayTakesItsFileAtOnce) {
    tracing::TracedOperation operation;
    SetNow(2017, 10, 23, 23, 59, 59, 999);
    tracer.Trace("veille", 1);
    SetNow(2017, 10, 24, 0, 0, 0, 1);
    tracer.Trace("lendemain", 1);
    tracing::FlushEntries();
    EXPECT_EQ(dayFile(), kBanner + "\r\n23/10 23:59:59.999 - veille");
    EXPECT_EQ(dayFile("2017_10_24"), kBanner + "\r\n24/10 00:00:00.001 - lendemain");
}

}  // namespace
