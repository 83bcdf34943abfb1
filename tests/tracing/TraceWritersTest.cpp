// Several writers of one day file, and the life of the process-wide tracer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>

#include "link/CRS232.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tracing/CTracing.h"

namespace {

std::string entryText(const char* who, int i) {
    char head[32];
    snprintf(head, sizeof head, "%s %04d ", who, i);
    return head + std::string(150, who[0]);
}

// Another process (a second till program, a log reader's writer) appends to the same day file
// while the library writes: every entry of both stays whole and in its writer's order.
TEST(TraceWriters, TwoProcessesAppendWholeEntries) {
    testing_support::Workspace ws;
    g_tracer->Trace("premier", 1);
    constexpr int kEach = 400;

    const pid_t child = testing_support::ForkCall([] {
        // A process of its own opens the file itself.
        g_tracer->CloseLogFile();
        for (int i = 0; i < kEach; ++i) g_tracer->Trace(entryText("child", i), 1);
        return 0;
    });
    ASSERT_GE(child, 0);
    for (int i = 0; i < kEach; ++i) g_tracer->Trace(entryText("parent", i), 1);
    ASSERT_EQ(testing_support::WaitChild(child, 30000), 0);

    const std::string log = ws.traceText();
    auto entries = testing_support::TraceEntries(log);
    ASSERT_EQ(entries.size(), 1u + 2 * kEach);
    EXPECT_EQ(entries[0], "premier");
    int next[2] = {0, 0};
    for (size_t i = 1; i < entries.size(); ++i) {
        const std::string& e = entries[i];
        int who = e.compare(0, 6, "parent") == 0 ? 0 : 1;
        ASSERT_EQ(e, entryText(who == 0 ? "parent" : "child", next[who])) << "entry " << i;
        ++next[who];
    }
    // Nothing but whole entries: the banner's ten line breaks and one per entry.
    EXPECT_EQ(log.find("#              VESKA ECR-EFT API"),
              log.rfind("#              VESKA ECR-EFT API"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10 + 1 + 2 * kEach);
}

// A tracer that reports its own end.
class ProbeTracer : public CTracing {
  public:
    explicit ProbeTracer(bool* gone) : gone_(gone) {}
    ~ProbeTracer() override { *gone_ = true; }

  private:
    bool* gone_;
};

TEST(TraceWriters, AReplacedTracerIsReleased) {
    bool firstGone = false, secondGone = false;
    auto* first = new ProbeTracer(&firstGone);
    ReplaceTracer(first);
    ReplaceTracer(first);  // installing the tracer in place releases nothing
    EXPECT_FALSE(firstGone);
    EXPECT_EQ(g_tracer, first);

    auto* second = new ProbeTracer(&secondGone);
    ReplaceTracer(second);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(g_tracer, second);

    // Opening a port leaves the process's tracer and its mode alone: another terminal may be
    // tracing through it.
    second->SetTraceMode(255);
    {
        testing_support::Workspace ws;
        CRS232 port("X", 19200);
    }
    EXPECT_FALSE(secondGone);
    EXPECT_EQ(g_tracer, second);
    EXPECT_EQ(g_tracer->GetTraceMode(), 255);
}

}  // namespace
