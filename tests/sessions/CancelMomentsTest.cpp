// A cancel at every moment after the call that starts an operation, in both dialogues: right
// after an asynchronous start returned (before its thread runs), while the operation is being
// readied, once its request is on the line, and from one of its events. The abort goes out
// exactly once, after the request, and the operation ends with the terminal's answer. A log sink
// that waits for the thread calling cancel() does not hold it up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska/Terminal.h"

using peer::TerminalPeer;
using testing_support::Workspace;
using veska::CancelOutcome;
using veska::Container;
using veska::Result;
using veska::Terminal;

namespace {

const std::string kCancelled = TerminalPeer::result("1019");

enum class Moment { AfterTheStartCall, WhileReadying, AfterTheRequest, FromAnEvent };

struct MomentCase {
    const char* name;
    Moment moment;
    // What cancel() may say: the request may already be out when an early cancel comes.
    std::vector<CancelOutcome> outcomes;
};

const MomentCase kMoments[] = {
    {"AfterTheStartCall", Moment::AfterTheStartCall, {CancelOutcome::Pending, CancelOutcome::Sent}},
    {"WhileReadying", Moment::WhileReadying, {CancelOutcome::Pending}},
    // The terminal may read the request before the writer has marked it written.
    {"AfterTheRequest", Moment::AfterTheRequest, {CancelOutcome::Sent, CancelOutcome::Pending}},
    {"FromAnEvent", Moment::FromAnEvent, {CancelOutcome::Sent}},
};

struct Signal {
    std::promise<void> p;
    std::future<void> f = p.get_future();
    void set() { p.set_value(); }
    bool wait() { return f.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
};

std::vector<std::string> functions(const TerminalPeer& term) {
    std::vector<std::string> out;
    for (const auto& f : term.frames())
        if (f.type == "IX" && f.data.size() >= 7) out.push_back(f.data.substr(3, 4));
    return out;
}

class CancelMoment : public ::testing::TestWithParam<std::tuple<MomentCase, bool>> {};

TEST_P(CancelMoment, SendsTheAbortOnceAfterTheRequest) {
    const MomentCase& c = std::get<0>(GetParam());
    const bool ack = std::get<1>(GetParam());
    Workspace ws;
    TerminalPeer term(ack);
    ws.configureLine(term.path(), ack ? 1 : 0);
    Signal requestIn;
    term.receiveRequest("F003").call([&] { requestIn.set(); });
    if (c.moment == Moment::FromAnEvent) {
        term.sendMessage("F005", "00200001X");
        if (ack) term.expect("AK", "F005");
        term.expect("IX", "F007");
        if (ack) term.sendAck("F007");
        term.expect("IX", "F005");
        if (ack) term.sendAck("F005");
    } else {
        term.expect("IX", "F007");
        if (ack) term.sendAck("F007");
    }
    term.respond("F003", kCancelled);
    term.expectSilence(200);
    term.start();

    Terminal terminal;
    int abortsSent = 0;
    terminal.events().abortSent = [&](veska::Operation) { ++abortsSent; };
    ASSERT_TRUE(terminal.open(1));
    CancelOutcome outcome = CancelOutcome::NotRunning;
    if (c.moment == Moment::FromAnEvent)
        terminal.events().display = [&](const Container&) { outcome = terminal.cancel(); };
    std::atomic<bool> cancelled{false};
    if (c.moment == Moment::WhileReadying)
        veska::setLogSink([&](int, std::string_view text) {
            if (text.find("Payment - Debut") != std::string_view::npos && !cancelled.exchange(true))
                outcome = terminal.cancel();
        });
    std::future<Result> payment = terminal.paymentAsync(Container().add("0004", "1"));
    if (c.moment == Moment::AfterTheStartCall) outcome = terminal.cancel();
    if (c.moment == Moment::AfterTheRequest) {
        ASSERT_TRUE(requestIn.wait());
        outcome = terminal.cancel();
    }
    ASSERT_EQ(payment.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Result r = payment.get();
    veska::setLogSink(nullptr);
    EXPECT_EQ(term.finish(), "");
    EXPECT_NE(std::find(c.outcomes.begin(), c.outcomes.end(), outcome), c.outcomes.end())
        << veska::toString(outcome);
    EXPECT_EQ(r.code(), "1019");
    EXPECT_EQ(abortsSent, 1);
    std::vector<std::string> expected = {"F003", "F007"};
    if (c.moment == Moment::FromAnEvent) expected.push_back("F005");
    EXPECT_EQ(functions(term), expected);
    EXPECT_EQ(terminal.cancel(), CancelOutcome::NotRunning);
}

INSTANTIATE_TEST_SUITE_P(EveryMoment, CancelMoment,
                         ::testing::Combine(::testing::ValuesIn(kMoments), ::testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "Ack" : "Plain");
                         });

// The sink waits, on the operation's thread, for the thread that cancels: cancel() traces, and
// returns all the same while the sink still waits.
TEST(CancelAndLogSink, ASinkWaitingForTheCancellingThreadHoldsNothingUp) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.receiveRequest("F003");
    term.expect("IX", "F007");
    term.respond("F003", kCancelled);
    term.start();
    Terminal terminal;
    ASSERT_TRUE(terminal.open(1));
    Signal inSink;
    std::atomic<bool> cancelReturned{false};
    std::atomic<bool> returnedWhileWaiting{false};
    std::atomic<std::thread::id> operationThread{};
    bool once = false;  // on the operation's thread only
    veska::setLogSink([&](int, std::string_view text) {
        if (std::this_thread::get_id() != operationThread.load() || once) return;
        if (text.find("Payment - Debut") == std::string_view::npos) return;
        once = true;
        inSink.set();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!cancelReturned.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        returnedWhileWaiting = cancelReturned.load();
    });
    Result r;
    std::promise<void> started;
    std::thread payment([&] {
        operationThread.store(std::this_thread::get_id());
        started.set_value();
        r = terminal.payment(Container().add("0004", "1"));
    });
    started.get_future().wait();
    ASSERT_TRUE(inSink.wait());
    const CancelOutcome outcome = terminal.cancel();
    cancelReturned = true;
    payment.join();
    veska::setLogSink(nullptr);
    EXPECT_EQ(term.finish(), "");
    EXPECT_TRUE(returnedWhileWaiting.load());
    EXPECT_EQ(outcome, CancelOutcome::Pending);
    EXPECT_EQ(r.code(), "1019");
}

}  // namespace
