// Lines gathered within an operation reach the file when the process crashes, and a process
// killed outright loses only what it traced since the last flush point.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"
#include "tools/peer/Pty.h"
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

}  // namespace
