// Ctrl-C in veska-ecr during a payment: the terminal receives the abort request, the payment
// ends with the terminal's own answer, and only a second Ctrl-C quits at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <string>

#include "tests/support/Workspace.h"
#include "tests/tools/ToolProcess.h"
#include "tools/peer/TerminalPeer.h"

namespace {

using peer::TerminalPeer;

// A payment waits 10 s for its answer: long enough for the abort and the terminal's reply.
void configure(testing_support::Workspace& ws, const std::string& pty, bool ack) {
    ws.writeConfig(
        "[TIMEOUTS]\nACKTIMEOUT = 1\nOPRTIMEOUT = 1\nTRNSTIMEOUT = 10\n[NETWORK]\nSupport = "
        "RS232\n[RS232]\nBAUDRATE = 115200\ndevicePort1 = COM1\n[PARAM]\nTRCMODE = 255\nACK = " +
        std::string(ack ? "1" : "0") + "\n[COMPORTS]\nCOM1 = " + pty + "\n");
}

class EcrInterrupt : public testing::TestWithParam<bool> {};

TEST_P(EcrInterrupt, FirstCtrlCSendsTheAbortAndWaitsForTheAnswer) {
    const bool ack = GetParam();
    testing_support::Workspace ws;
    TerminalPeer term(ack);
    configure(ws, term.path(), ack);
    std::promise<void> waiting;
    term.receiveRequest("F003").call([&] { waiting.set_value(); });
    term.expect("IX", "F007", 5000);
    if (ack) term.sendAck("F007");
    term.respond("F003", TerminalPeer::result("1019"));
    term.start();
    pid_t ecr = tools_test::Start(VESKA_ECR, {"--dir", ws.dir(), "Payment", "--item", "0004=1250"});
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(kill(ecr, SIGINT), 0);
    EXPECT_EQ(term.finish(), "");
    // A terminal code other than success.
    EXPECT_EQ(tools_test::Finish(ecr, 10000), 1);
}

TEST_P(EcrInterrupt, SecondCtrlCQuits) {
    const bool ack = GetParam();
    testing_support::Workspace ws;
    TerminalPeer term(ack);
    configure(ws, term.path(), ack);
    std::promise<void> waiting, aborted;
    term.receiveRequest("F003").call([&] { waiting.set_value(); });
    term.expect("IX", "F007", 5000);
    term.call([&] { aborted.set_value(); });
    term.start();
    pid_t ecr = tools_test::Start(VESKA_ECR, {"--dir", ws.dir(), "Payment", "--item", "0004=1250"});
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(kill(ecr, SIGINT), 0);
    ASSERT_EQ(aborted.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(ecr, SIGINT), 0);
    // Killed by the signal (-1), well before the payment's own wait would have ended.
    EXPECT_EQ(tools_test::Finish(ecr, 5000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(term.finish(), "");
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, EcrInterrupt, testing::Bool(),
                         [](const auto& test) { return test.param ? "Ack" : "Plain"; });

}  // namespace
