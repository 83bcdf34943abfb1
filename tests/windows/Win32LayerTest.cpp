// Windows' own parts of the library under Wine: the named locks (a holder that dies leaves the
// lock to the next, the holder is named, a wait runs out) and the trace file's rules (a rotation
// renames the open file away, a directory or a link at the day's path is refused).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/NamedMutex.h"
#include "tests/support/Workspace.h"
#include "tracing/CTracing.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ReadFile;
using testing_support::Workspace;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Two objects of one name stand for two processes: each has its own handle of the kernel mutex.
TEST(NamedLock, AHolderThatDiesLeavesTheLockToTheNext) {
    Workspace ws;
    platform::NamedMutex first("ReceiveMutex-test");
    platform::NamedMutex second("ReceiveMutex-test");
    ASSERT_TRUE(first.shared());
    // A thread that ends holding the mutex abandons it, as a process that dies does.
    std::thread holder([&] { ASSERT_TRUE(first.lockFor(1000)); });
    holder.join();
    EXPECT_EQ(second.holder(), static_cast<long>(GetCurrentProcessId()));
    const auto start = Clock::now();
    EXPECT_TRUE(second.lockFor(2000)) << "the abandoned lock is taken";
    EXPECT_LT(msSince(start), 1000);
    second.unlock();
    EXPECT_EQ(second.holder(), 0);
}

TEST(NamedLock, AWaitForALockHeldElsewhereRunsOut) {
    Workspace ws;
    platform::NamedMutex first("SendMutex-test");
    platform::NamedMutex second("SendMutex-test");
    std::atomic<bool> release{false};
    std::atomic<bool> held{false};
    std::thread holder([&] {
        first.lock();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        first.unlock();
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = Clock::now();
    EXPECT_FALSE(second.lockFor(150));
    EXPECT_GE(msSince(start), 140);
    release = true;
    holder.join();
    EXPECT_TRUE(second.lockFor(1000));
    second.unlock();
}

// Locks of another lock directory (another till's working directory) are other locks.
TEST(NamedLock, TheLockDirectoryNamesTheLocks) {
    Workspace one;
    platform::NamedMutex a("Lock-test");
    ASSERT_TRUE(a.lockFor(100));
    {
        Workspace two;
        platform::NamedMutex b("Lock-test");
        EXPECT_TRUE(b.lockFor(100));
        b.unlock();
    }
    a.unlock();
}

class TraceFile : public ::testing::Test {
  protected:
    void SetUp() override { g_tracer->SetTraceMode(1); }
    void TearDown() override { g_tracer->CloseLogFile(); }
    Workspace ws;
};

// Log rotation renames the day's file while the library holds it open (it is shared for that):
// the next entry goes to a new file at the day's path, the old one keeps what it had.
TEST_F(TraceFile, ARotationRenamesTheOpenFileAway) {
    g_tracer->Trace("test - ", "before the rotation", 1);
    const std::string path = ws.tracePath();
    const std::string rotated = path + ".1";
    ASSERT_TRUE(MoveFileExA(path.c_str(), rotated.c_str(), 0)) << GetLastError();
    g_tracer->Trace("test - ", "after the rotation", 1);
    const std::string old = ReadFile(rotated), now = ReadFile(path);
    EXPECT_NE(old.find("before the rotation"), std::string::npos) << old;
    EXPECT_EQ(old.find("after the rotation"), std::string::npos) << old;
    EXPECT_NE(now.find("after the rotation"), std::string::npos) << now;
    EXPECT_NE(now.find("VESKA ECR-EFT API"), std::string::npos) << "a new file has its banner";
    // And the rotated file can go while it was the library's.
    EXPECT_TRUE(DeleteFileA(rotated.c_str())) << GetLastError();
}

TEST_F(TraceFile, ADirectoryAtTheDaysPathIsNeverWritten) {
    const std::string path = ws.tracePath();
    std::filesystem::create_directory(path);
    g_tracer->Trace("test - ", "lost", 1);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::is_empty(path));
}

// A symbolic link planted at the day's path is refused, never followed.
TEST_F(TraceFile, ALinkAtTheDaysPathIsNeverFollowed) {
    const std::string path = ws.tracePath();
    const std::string target = ws.dir() + "\\elsewhere.txt";
    testing_support::WriteFile(target, "");
    if (!CreateSymbolicLinkA(path.c_str(), target.c_str(), 0))
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    g_tracer->Trace("test - ", "must not reach the target", 1);
    EXPECT_EQ(ReadFile(target), "");
}

}  // namespace
