// The named mutexes of the serial port: shared by the processes of one user, released by the
// kernel when the holder dies, and kept where no other user can take or replace them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/NamedMutex.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"

using platform::NamedMutex;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Whether another process takes the mutex within ms; the child is ended by a timer otherwise.
bool lockableElsewhere(const std::string& name, int ms) {
    const pid_t pid = testing_support::ForkCall([&] {
        NamedMutex m(name);
        if (!m.shared()) return 2;
        m.lock();
        return 0;
    });
    return testing_support::WaitChild(pid, ms) == 0;
}

bool readableWithin(int fd, int ms) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    return poll(&p, 1, ms) == 1;
}

TEST(NamedMutex, TwoProcessesNeverHoldItAtOnce) {
    testing_support::Workspace ws;
    NamedMutex mine("SendMutex");
    ASSERT_TRUE(mine.shared());
    mine.lock();
    EXPECT_TRUE(lockableElsewhere("ReceiveMutex", 2000)) << "another name is another mutex";

    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t waiter = testing_support::ForkCall([&] {
        alarm(5);
        NamedMutex m("SendMutex");
        m.lock();
        (void)!write(pipefd[1], "x", 1);
        return 0;
    });
    ASSERT_GT(waiter, 0);
    EXPECT_FALSE(readableWithin(pipefd[0], 150)) << "the other process got the mutex";
    mine.unlock();
    EXPECT_TRUE(readableWithin(pipefd[0], 3000)) << "the waiting process never got it";
    EXPECT_EQ(testing_support::WaitChild(waiter, 5000), 0);
    close(pipefd[0]);
    close(pipefd[1]);
}

// Two objects of one name in one process exclude each other as well (two ports, one thread
// each).
TEST(NamedMutex, TwoObjectsOfOneNameExcludeEachOther) {
    testing_support::Workspace ws;
    NamedMutex first("ReceiveMutex"), second("ReceiveMutex");
    first.lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        second.lock();
        got = true;
        second.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(got);
    first.unlock();
    other.join();
    EXPECT_TRUE(got);
}

TEST(NamedMutex, ReleasedWhenTheHolderDies) {
    testing_support::Workspace ws;
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t holder = testing_support::ForkCall([&] {
        // Ends on its own should the test stop before it kills it.
        alarm(10);
        NamedMutex m("SendMutex");
        m.lock();
        (void)!write(pipefd[1], "x", 1);
        pause();
        return 0;
    });
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(readableWithin(pipefd[0], 3000));
    EXPECT_FALSE(lockableElsewhere("SendMutex", 150));
    kill(holder, SIGKILL);
    testing_support::WaitChild(holder, 5000);
    EXPECT_TRUE(lockableElsewhere("SendMutex", 3000));
    close(pipefd[0]);
    close(pipefd[1]);
}

TEST(NamedMutex, TheLockDirectoryIsMadePrivate) {
    testing_support::Workspace ws;
    EXPECT_EQ(NamedMutex::LockDirectory(), ws.dir() + "/veska");
    NamedMutex m("SendMutex");
    EXPECT_TRUE(m.shared());
    struct stat st {};
    ASSERT_EQ(lstat((ws.dir() + "/veska").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST(NamedMutex, WithoutAnAbsoluteRuntimeDirectoryLocksLiveUnderTmp) {
    testing_support::Workspace ws;
    const std::string tmp = "/tmp/veska-" + std::to_string(geteuid());
    setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(NamedMutex::LockDirectory(), tmp);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(NamedMutex::LockDirectory(), tmp);
    setenv("XDG_RUNTIME_DIR", ws.dir().c_str(), 1);
}

// What another user could have prepared in our place. A mutex that cannot be made safely
// is refused: it then only serialises the threads of this process.
TEST(NamedMutex, RefusesWhatItDoesNotOwnAlone) {
    const bool root = geteuid() == 0;
    const struct {
        const char* name;
        bool needsRoot;  // giving a file away takes root
        std::function<void(const std::string& dir)> prepare;
    } cases[] = {
        {"directory of another user", true,
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             (void)!chown(d.c_str(), 65534, 65534);
         }},
        {"group-writable directory", false,
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             chmod(d.c_str(), 0770);
         }},
        {"world-writable directory", false,
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             chmod(d.c_str(), 0702);
         }},
        {"directory that is a symlink", false,
         [](const std::string& d) {
             mkdir((d + "-real").c_str(), 0700);
             (void)!symlink((d + "-real").c_str(), d.c_str());
         }},
        {"plain file in the directory's place", false,
         [](const std::string& d) { WriteFile(d, ""); }},
        {"symlink at the lock file, to nothing", false,
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             (void)!symlink((d + "-target").c_str(), (d + "/SendMutex.lock").c_str());
         }},
        {"symlink at the lock file, to a file", false,
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             WriteFile(d + "-target", "precious");
             (void)!symlink((d + "-target").c_str(), (d + "/SendMutex.lock").c_str());
         }},
        {"fifo at the lock file", false,
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             mkfifo((d + "/SendMutex.lock").c_str(), 0600);
         }},
        {"lock file of another user", true,
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             WriteFile(d + "/SendMutex.lock", "");
             (void)!chown((d + "/SendMutex.lock").c_str(), 65534, 65534);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        testing_support::Workspace ws;
        const std::string dir = ws.dir() + "/veska";
        c.prepare(dir);
        NamedMutex m("SendMutex");
        EXPECT_FALSE(m.shared());
        m.lock();
        m.unlock();
        // Nothing was created or changed through a link.
        struct stat st {};
        EXPECT_NE(stat((dir + "-real/SendMutex.lock").c_str(), &st), 0);
        if (access((dir + "-target").c_str(), F_OK) == 0) {
            EXPECT_EQ(ReadFile(dir + "-target"), "precious");
        }
    }
}

// Both forms: the robust mutex of the mapping, and the flock that serves where the mapping is
// refused. A holder killed outright leaves the mutex to the next process within its wait, and
// while it holds, it is the holder that is named.
class EitherForm : public ::testing::TestWithParam<bool> {};

TEST_P(EitherForm, AHolderKilledOutrightLeavesItToTheNext) {
    testing_support::Workspace ws;
    const bool mapped = GetParam();
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    const pid_t holder = testing_support::ForkCall([&] {
        alarm(10);
        NamedMutex m("ReceiveMutex", mapped);
        if (m.mapped() != mapped || !m.lockFor(1000)) return 3;
        (void)!write(pipefd[1], "x", 1);
        pause();
        return 0;
    });
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(readableWithin(pipefd[0], 3000));
    NamedMutex mine("ReceiveMutex", mapped);
    ASSERT_TRUE(mine.shared());
    EXPECT_EQ(mine.mapped(), mapped);
    EXPECT_FALSE(mine.lockFor(50));
    EXPECT_EQ(mine.holder(), holder);
    kill(holder, SIGKILL);
    testing_support::WaitChild(holder, 5000);
    ASSERT_TRUE(mine.lockFor(3000));
    EXPECT_EQ(mine.holder(), getpid());
    mine.unlock();
    // And it stays usable: another process takes it at once.
    EXPECT_TRUE(lockableElsewhere("ReceiveMutex", 3000));
    close(pipefd[0]);
    close(pipefd[1]);
}

TEST_P(EitherForm, ExcludesTheThreadsOfOneProcess) {
    testing_support::Workspace ws;
    NamedMutex m("SendMutex", GetParam());
    ASSERT_TRUE(m.lockFor(100));
    std::atomic<int> got{-1};
    std::thread other([&] {
        got = m.lockFor(50) ? 1 : 0;
        if (got == 1) m.unlock();
    });
    other.join();
    EXPECT_EQ(got, 0);
    m.unlock();
    std::thread again([&] {
        got = m.lockFor(50) ? 1 : 0;
        if (got == 1) m.unlock();
    });
    again.join();
    EXPECT_EQ(got, 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, EitherForm, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Mapped" : "Flock"; });

TEST(NamedMutex, ItsMappingIsUsedInAPrivateDirectory) {
    testing_support::Workspace ws;
    NamedMutex m("SendMutex");
    EXPECT_TRUE(m.mapped());
    // A second object, in this process, finds the mutex set up already.
    NamedMutex again("SendMutex");
    EXPECT_TRUE(again.mapped());
    m.lock();
    EXPECT_FALSE(again.lockFor(0));
    m.unlock();
    EXPECT_TRUE(again.lockFor(0));
    again.unlock();
}

}  // namespace
