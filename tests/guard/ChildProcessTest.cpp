// The tests' child processes: a hung child is killed at its time-out instead of stopping the
// suite, and code is never forked while another thread runs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/ChildProcess.h"

using testing_support::ErrorOutput;
using testing_support::ProgramOptions;
using testing_support::RunProgram;

namespace {

TEST(ChildProcess, RunProgramCollectsBothOutputsAndTheStatus) {
    const auto r = RunProgram({"/bin/sh", "-c", "echo out; echo err >&2; exit 7"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    ProgramOptions together;
    // Standard error joins standard output here, so the text of both echoes lands in `out`, in the
    // order written.
    together.errors = ErrorOutput::WithOutput;
    together.input = "typed\n";
    const auto t = RunProgram({"/bin/sh", "-c", "read x; echo $x; echo err >&2"}, 20000, together);
    EXPECT_EQ(t.out, "typed\nerr\n");
    // A program that cannot be run gives -1, as a child killed at its time-out does, so the status
    // alone does not tell them apart.
    EXPECT_EQ(RunProgram({"/nonexistent/program"}).status, -1);
}

TEST(ChildProcess, AHungChildIsKilledAtItsTimeOut) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProgram({"/bin/sleep", "30"}, 100).status, -1);
    testing_support::Program running({"/bin/sleep", "30"});
    ASSERT_TRUE(running.started());
    EXPECT_EQ(running.readLine(50), "");
    EXPECT_EQ(running.wait(50), -1);
    // The child would sleep until a signal comes, so only the kill in WaitChild can end it.
    const pid_t forked = testing_support::ForkCall([] {
        pause();
        return 0;
    });
    EXPECT_EQ(testing_support::WaitChild(forked, 50), -1);
    // Signal 0 only probes the pid. A killed child not yet waited for would remain as a zombie and
    // give 0.
    EXPECT_EQ(kill(forked, 0), -1) << "reaped";
    // Waiting out even one 30 s sleep would break this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(ChildProcess, ForkCallGivesTheExitStatus) {
    EXPECT_EQ(testing_support::WaitChild(testing_support::ForkCall([] { return 5; }), 10000), 5);
}

TEST(ChildProcess, ForkCallRefusesWhileAnotherThreadRuns) {
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Starts at 0 so that the -1 below must come from the refused call.
    pid_t pid = 0;
    // The macro catches the expected failure, which must contain "threads run", so this test still
    // passes.
    EXPECT_NONFATAL_FAILURE(pid = testing_support::ForkCall([] { return 0; }), "threads run");
    EXPECT_EQ(pid, -1);
    // Must precede the join, which would otherwise never return.
    done = true;
    other.join();
}

}  // namespace
