// Lines gathered within an operation reach the file when the process crashes, and a process
// killed outright loses only what it traced since the last flush point.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"
#include "tools/peer/Pty.h"
#include "tools/peer/TerminalPeer.h"
#include "tracing/CTracing.h"
#include "veska_api.h"

using testing_support::Workspace;

namespace {

constexpr int kLines = 40;

std::string lineText(int i) {
    return "Ligne avant la fin " + std::to_string(i);
}

int countLines(const std::string& log) {
    int found = 0;
    for (int i = 0; i < kLines; ++i)
        if (log.find(lineText(i) + "\r\n") != std::string::npos ||
            log.find(lineText(i), log.size() - lineText(i).size()) != std::string::npos)
            ++found;
    return found;
}

// Traces kLines lines inside an operation, then ends as crash says; never returns.
[[noreturn]] void traceThenCrash(void (*crash)()) {
    g_tracer->SetTraceMode(255);
    tracing::BeginOperation();
    for (int i = 0; i < kLines; ++i) g_tracer->Trace(lineText(i), 1);
    crash();
    _exit(0);
}

struct Crash {
    const char* name;
    void (*crash)();
    int signal;
};

void segv() {
    raise(SIGSEGV);
}
void nullWrite() {
    *static_cast<volatile int*>(nullptr) = 1;
}
void bus() {
    raise(SIGBUS);
}
void fpe() {
    raise(SIGFPE);
}

const Crash kCrashes[] = {
    {"RaisedSegv", segv, SIGSEGV},
    {"NullWrite", nullWrite, SIGSEGV},
    {"Abort", [] { abort(); }, SIGABRT},
    {"Bus", bus, SIGBUS},
    {"Fpe", fpe, SIGFPE},
};

class CrashFlush : public ::testing::TestWithParam<Crash> {};

TEST_P(CrashFlush, LeavesEveryTracedLineInTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour sanitizer stops a null write before it faults.
    if (GetParam().crash == nullWrite) GTEST_SKIP();
#endif
    Workspace ws;
    const auto crash = GetParam().crash;
    const pid_t pid = testing_support::ForkCall([crash] {
        traceThenCrash(crash);
        return 0;
    });
    ASSERT_GT(pid, 0);
    int status = 0;
    testing_support::WaitChild(pid, 20000, &status);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's handler, which this one hands the signal on to, reports it and aborts.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#else
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
#endif
    EXPECT_EQ(countLines(ws.traceText()), kLines) << ws.traceText();
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashFlush, ::testing::ValuesIn(kCrashes),
                         [](const auto& test) { return std::string(test.param.name); });

// A handler the program had before the library is still called, with the signal's own details.
int g_fault = 0;
void programHandler(int sig, siginfo_t* info, void*) {
    g_fault = sig;
    _exit(info->si_signo == SIGSEGV && info->si_code == SI_TKILL ? 7 : 8);
}

TEST(CrashFlush, HandsTheSignalToTheProgramsOwnHandler) {
    Workspace ws;
    const pid_t pid = testing_support::ForkCall([] {
        struct sigaction action {};
        action.sa_sigaction = programHandler;
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &action, nullptr);
        traceThenCrash(segv);
        return 0;
    });
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testing_support::WaitChild(pid, 20000), 7);
    EXPECT_EQ(countLines(ws.traceText()), kLines);
}

// Killed while it waits for the terminal's answer: everything traced up to the request is in
// the file, the request's own line included.
TEST(KilledTill, LeavesWhatItTracedBeforeWaitingOnTheLine) {
    for (int ack : {0, 1}) {
        Workspace ws;
        peer::Pty pty;
        ASSERT_TRUE(pty.ok());
        ws.configureLine(pty.slavePath(), ack, 0, 255);
        const pid_t pid = testing_support::ForkCall([] {
            auto* api = VESKA_ECR_INTERFACE::newAPI(1);
            std::string dc2, dc3;
            api->EchoTest("", &dc2, &dc3);
            return 0;
        });
        ASSERT_GT(pid, 0);
        // The request on the line: the till now waits (for the acknowledgement or the answer).
        std::string got;
        char buf[512];
        while (got.find("F00F") == std::string::npos) {
            struct pollfd p {
                pty.master(), POLLIN, 0
            };
            ASSERT_EQ(poll(&p, 1, 5000), 1) << got;
            ssize_t n = read(pty.master(), buf, sizeof buf);
            ASSERT_GT(n, 0);
            got.append(buf, static_cast<size_t>(n));
        }
        // Well within the wait (1 s): the lines are there while the till waits, not only once
        // the operation has ended.
        for (int i = 0; i < 50 && ws.traceText().find("Send - Trame : ") == std::string::npos; ++i)
            usleep(10 * 1000);
        kill(pid, SIGKILL);
        int status = 0;
        testing_support::WaitChild(pid, 5000, &status);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string log = ws.traceText();
        EXPECT_NE(log.find("EchoTest - Debut"), std::string::npos) << log;
        EXPECT_NE(log.find("PreSend - "), std::string::npos) << log;
        EXPECT_NE(log.find("Send - Trame : "), std::string::npos) << log;
    }
}

// What differs between two runs of the same operation: time stamps, the pty, its descriptor.
std::string masked(const std::string& trace) {
    static const std::regex stamp(R"(\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d - )");
    static const std::regex pty(R"(/dev/pts/\d+)");
    static const std::regex handle(R"(Handle value : [0-9A-F]+)");
    std::string out = std::regex_replace(trace, stamp, "DD/MM hh:mm:ss.mmm - ");
    out = std::regex_replace(out, pty, "PTY");
    return std::regex_replace(out, handle, "Handle value : N");
}

// The system call a process's thread is in, as the kernel shows it; -1 when it runs.
long syscallOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    in >> first;
    if (first.empty() || first == "running") return -1;
    return std::strtol(first.c_str(), nullptr, 10);
}

// Blocked in a wait for the line: poll, ppoll, select, pselect or read.
bool waitsOnTheLine(pid_t pid) {
    const long n = syscallOf(pid);
    return n == 7 || n == 271 || n == 23 || n == 270 || n == 0;
}

struct KillCase {
    const char* name;
    int signal;
    bool atTheWait;  // sent once the till waits for the answer, else as soon as the frame is read
    int ack;
};

class KilledAfterTheFrame : public ::testing::TestWithParam<KillCase> {};

// The trace of the till killed right after its request was written is the start of the trace
// of the same operation run to its end, in whole lines: once the wait for the answer has begun
// nothing traced before it is missing, whatever kills the process; a fatal signal loses nothing
// at any moment.
TEST_P(KilledAfterTheFrame, LosesNoLineTracedBeforeTheWait) {
    const KillCase c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // A SIGSEGV sent before the wait may land while the sanitizer's slower run is still writing
    // the frame's lines; its own handler then reports before the library's flush is certain.
    // The plain build keeps the case.
    if (c.signal == SIGSEGV && !c.atTheWait) GTEST_SKIP();
#endif
    std::string killed;
    {
        Workspace ws;
        peer::Pty pty;
        ASSERT_TRUE(pty.ok());
        ws.configureLine(pty.slavePath(), c.ack, 0, 255);
        const pid_t pid = testing_support::ForkCall([] {
            auto* api = VESKA_ECR_INTERFACE::newAPI(1);
            std::string dc2, dc3;
            api->EchoTest("", &dc2, &dc3);
            return 0;
        });
        ASSERT_GT(pid, 0);
        std::string got;
        char buf[512];
        while (got.find("F00F") == std::string::npos) {
            struct pollfd p {
                pty.master(), POLLIN, 0
            };
            ASSERT_EQ(poll(&p, 1, 5000), 1) << got;
            ssize_t n = read(pty.master(), buf, sizeof buf);
            ASSERT_GT(n, 0);
            got.append(buf, static_cast<size_t>(n));
        }
        if (c.atTheWait)
            for (int i = 0; i < 5000 && !waitsOnTheLine(pid); ++i) usleep(1000);
        kill(pid, c.signal);
        int status = 0;
        testing_support::WaitChild(pid, 5000, &status);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's handler, which the library's hands a SIGSEGV on to, reports it and
        // aborts.
        if (c.signal == SIGSEGV) {
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else
#endif
        {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
        killed = masked(ws.traceText());
    }
    std::string whole;
    {
        Workspace ws;
        peer::TerminalPeer term(c.ack != 0, false);
        ws.configureLine(term.path(), c.ack, 0, 255);
        term.serve("F00F", {}, peer::TerminalPeer::result("0000"));
        term.start();
        auto* api = VESKA_ECR_INTERFACE::newAPI(1);
        std::string dc2, dc3;
        api->EchoTest("", &dc2, &dc3);
        EXPECT_EQ(term.finish(), "");
        VESKA_ECR_INTERFACE::delAPI(api);
        whole = masked(ws.traceText());
    }
    // Whole lines only, and the very lines of the run that went on.
    ASSERT_LE(killed.size(), whole.size()) << killed;
    EXPECT_EQ(whole.substr(0, killed.size()), killed) << whole;
    EXPECT_TRUE(killed.size() == whole.size() || whole.compare(killed.size(), 2, "\r\n") == 0)
        << killed;
    EXPECT_NE(killed.find("PreSend - "), std::string::npos) << killed;
    if (c.atTheWait) {
        EXPECT_NE(killed.find("Send - Trame : "), std::string::npos) << killed;
    }
}

const KillCase kKillCases[] = {
    {"KillAtTheWait", SIGKILL, true, 0}, {"KillAtTheWaitAcknowledged", SIGKILL, true, 1},
    {"SegvAtTheWait", SIGSEGV, true, 0}, {"SegvAtTheWaitAcknowledged", SIGSEGV, true, 1},
    {"SegvAtOnce", SIGSEGV, false, 0},   {"SegvAtOnceAcknowledged", SIGSEGV, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Signals, KilledAfterTheFrame, ::testing::ValuesIn(kKillCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
