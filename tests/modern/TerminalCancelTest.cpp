// Terminal::cancel() at each moment of an operation, against a terminal on a pty: the abort goes
// out at once under its own header, the operation ends with exactly what the terminal answers,
// its request is sent once, and a cancel with nothing under way sends nothing.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska/Terminal.h"
#include "veska_api.h"

using peer::TerminalPeer;
using testing_support::Workspace;
using veska::CancelOutcome;
using veska::Container;
using veska::Operation;
using veska::Result;
using veska::Source;
using veska::Terminal;

namespace {

const std::string kCancelled = TerminalPeer::result("1019");
const std::string kApproved = TerminalPeer::result("0000") + "00140003123";

std::vector<std::string> messages(const TerminalPeer& term) {
    std::vector<std::string> out;
    for (const auto& f : term.frames())
        if (f.type == "IX") out.push_back(f.data);
    return out;
}

struct Signal {
    std::promise<void> p;
    std::future<void> f = p.get_future();
    void set() { p.set_value(); }
    bool wait() { return f.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
};

// The abortSent events seen, and on which thread.
struct AbortsSeen {
    std::vector<Operation> operations;
    std::vector<std::thread::id> threads;
    void watch(Terminal& terminal) {
        terminal.events().abortSent = [this](Operation op) {
            operations.push_back(op);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

class Cancel : public ::testing::TestWithParam<bool> {
  protected:
    bool ack() const { return GetParam(); }
    std::string h() const { return ack() ? "FF1" : "FFF"; }
};

TEST_P(Cancel, WithNothingUnderWaySendsNothingAndSaysSo) {
    Workspace ws;
    TerminalPeer term(ack());
    ws.configureLine(term.path(), ack() ? 1 : 0);
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.expectSilence(200);
    term.start();
    Terminal terminal;
    AbortsSeen seen;
    seen.watch(terminal);
    EXPECT_EQ(terminal.cancel(), CancelOutcome::NotRunning) << "before open";
    ASSERT_TRUE(terminal.open(1));
    EXPECT_EQ(terminal.cancel(), CancelOutcome::NotRunning) << "before any operation";
    EXPECT_TRUE(terminal.echoTest().ok());
    EXPECT_EQ(terminal.cancel(), CancelOutcome::NotRunning) << "after the final response";
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(messages(term), (std::vector<std::string>{h() + "F00F"}));
    EXPECT_TRUE(seen.operations.empty());
    EXPECT_NE(ws.traceText().find("VESKAAPI::cancel - Aucune operation en cours"),
              std::string::npos);
}

// While the till waits for the final response: cancel() returns without waiting for the
// payment (the terminal answers only once the abort has arrived), and the payment ends with the
// terminal's answer to it.
TEST_P(Cancel, WhileWaitingForTheAnswerEndsWithTheTerminalsAnswer) {
    Workspace ws;
    TerminalPeer term(ack());
    ws.configureLine(term.path(), ack() ? 1 : 0);
    Signal waiting;
    term.receiveRequest("F003").call([&] { waiting.set(); });
    term.expect("IX", "F007");
    if (ack()) term.sendAck("F007");
    term.respond("F003", kCancelled);
    term.start();
    Terminal terminal;
    AbortsSeen seen;
    seen.watch(terminal);
    ASSERT_TRUE(terminal.open(1));
    // The terminal may read the request before the till's write has returned; until then a
    // cancel would be held for it.
    Signal written;
    bool wasWritten = false;
    veska::setLogSink([&](int, std::string_view text) {
        if (!wasWritten &&
            text.find("communicateClient->SendAppli - resp : ") != std::string_view::npos) {
            wasWritten = true;
            written.set();
        }
    });
    std::future<Result> sale = terminal.paymentAsync(Container().add("0004", "1250"));
    ASSERT_TRUE(waiting.wait());
    ASSERT_TRUE(written.wait());
    EXPECT_EQ(terminal.cancel(), CancelOutcome::Sent);
    Result r = sale.get();
    veska::setLogSink(nullptr);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(r.code(), "1019");
    EXPECT_EQ(r.source(), Source::Terminal);
    EXPECT_EQ(r.responseText(), kCancelled);
    EXPECT_EQ(messages(term), (std::vector<std::string>{h() + "F003000400041250", h() + "F007"}));
    EXPECT_EQ(seen.operations, (std::vector<Operation>{Operation::Payment}));
    EXPECT_EQ(seen.threads, (std::vector<std::thread::id>{std::this_thread::get_id()}));
}

// Too late: the final response has arrived (the log sink runs on the operation's thread as it
// records the outcome). The abort still goes out, and the till gets the approval.
TEST_P(Cancel, AfterTheFinalResponseArrivedLeavesTheApproval) {
    Workspace ws;
    TerminalPeer term(ack());
    ws.configureLine(term.path(), ack() ? 1 : 0);
    term.serve("F003", {}, kApproved);
    term.expect("IX", "F007");
    if (ack()) term.sendAck("F007");
    term.start();
    Terminal terminal;
    ASSERT_TRUE(terminal.open(1));
    CancelOutcome outcome = CancelOutcome::NotRunning;
    bool cancelled = false;
    veska::setLogSink([&](int, std::string_view text) {
        if (!cancelled && text.find("FunctionTemplate - _sDC2 : <") != std::string_view::npos) {
            cancelled = true;
            outcome = terminal.cancel();
        }
    });
    Result r = terminal.payment(Container().add("0004", "1"));
    veska::setLogSink(nullptr);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(outcome, CancelOutcome::Sent);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.responseText(), kApproved);
    EXPECT_EQ(messages(term), (std::vector<std::string>{h() + "F003000400011", h() + "F007"}));
}

// The terminal's requests: a display, a receipt line, an input. An event may cancel from its
// own thread or from another one (which it waits for); either way the terminal is answered,
// and the payment ends with the terminal's answer to the abort.
struct EventCase {
    const char* name;
    const char* fct;
    const char* dc;
    bool otherThread;
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelFromAnEvent : public ::testing::TestWithParam<std::tuple<EventCase, bool>> {};

TEST_P(CancelFromAnEvent, SendsTheAbortAndTheTerminalIsAnsweredAllTheSame) {
    const EventCase c = std::get<0>(GetParam());
    const bool ack = std::get<1>(GetParam());
    Workspace ws;
    TerminalPeer term(ack);
    ws.configureLine(term.path(), ack ? 1 : 0);
    term.receiveRequest("F003");
    term.sendMessage(c.fct, c.dc);
    if (ack) term.expect("AK", c.fct);
    term.expect("IX", "F007");
    if (ack) term.sendAck("F007");
    term.expect("IX", c.fct);
    if (ack) term.sendAck(c.fct);
    term.respond("F003", kCancelled);
    term.start();

    Terminal terminal;
    AbortsSeen seen;
    seen.watch(terminal);
    CancelOutcome outcome = CancelOutcome::NotRunning;
    std::thread::id eventThread;
    auto cancel = [&] {
        eventThread = std::this_thread::get_id();
        if (c.otherThread)
            outcome = std::async(std::launch::async, [&] { return terminal.cancel(); }).get();
        else
            outcome = terminal.cancel();
    };
    terminal.events().display = [&](const Container&) { cancel(); };
    terminal.events().print = [&](const Container&) { cancel(); };
    terminal.events().input = [&](const Container&) {
        cancel();
        return Container().add("0030", "7");
    };
    ASSERT_TRUE(terminal.open(1));
    Result r = terminal.payment(Container().add("0004", "1"));
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(outcome, CancelOutcome::Sent);
    EXPECT_EQ(r.code(), "1019");
    EXPECT_EQ(r.source(), Source::Terminal);
    const std::string h = ack ? "FF1" : "FFF";
    const std::string answer = std::string(c.fct) == "F004" ? "003000017" : "";
    EXPECT_EQ(messages(term),
              (std::vector<std::string>{h + "F003000400011", h + "F007", h + c.fct + answer}));
    ASSERT_EQ(seen.operations, (std::vector<Operation>{Operation::Payment}));
    EXPECT_EQ(seen.threads[0] == eventThread, !c.otherThread);
}

const EventCase kEvents[] = {
    {"Display", "F005", "00200005Carte", false},
    {"DisplayOtherThread", "F005", "00200005Carte", true},
    {"Print", "F006", "00210006TICKET", false},
    {"PrintOtherThread", "F006", "00210006TICKET", true},
    {"Input", "F004", "00220005Code?", false},
    {"InputOtherThread", "F004", "00220005Code?", true},
};

INSTANTIATE_TEST_SUITE_P(EachRequest, CancelFromAnEvent,
                         ::testing::Combine(::testing::ValuesIn(kEvents), ::testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "Ack" : "Plain");
                         });

// Before the request is on the line (the log sink is the one place that runs there, on the
// operation's thread, here as the request is being traced): the cancel is held and the abort
// follows the request, so that the terminal has something to abort. The request goes out once
// and the payment ends with the terminal's answer to the abort. The binary interface's Abort,
// called there, does the same.
enum class Canceller { Terminal, BinaryAbort };

class CancelBeforeTheRequest : public ::testing::TestWithParam<std::tuple<Canceller, bool>> {};

TEST_P(CancelBeforeTheRequest, SendsTheAbortRightAfterTheRequest) {
    const Canceller who = std::get<0>(GetParam());
    const bool ack = std::get<1>(GetParam());
    Workspace ws;
    TerminalPeer term(ack);
    ws.configureLine(term.path(), ack ? 1 : 0);
    term.receiveRequest("F003");
    term.expect("IX", "F007");
    if (ack) term.sendAck("F007");
    term.respond("F003", kCancelled);
    term.expectSilence(200);
    term.start();
    Terminal terminal;
    AbortsSeen seen;
    seen.watch(terminal);
    VESKA_ECR_INTERFACE::API_Interface* legacy = nullptr;
    if (who == Canceller::BinaryAbort)
        legacy = VESKA_ECR_INTERFACE::newAPI(1);
    else
        ASSERT_TRUE(terminal.open(1));
    CancelOutcome outcome = CancelOutcome::NotRunning;
    std::string abortOut = "stale";
    bool cancelled = false;
    veska::setLogSink([&](int, std::string_view text) {
        if (!cancelled &&
            text.find("SendAppli - Emmission FCT - fctOut : F003") != std::string_view::npos) {
            cancelled = true;
            if (legacy != nullptr)
                legacy->Abort("", &abortOut);
            else
                outcome = terminal.cancel();
        }
    });
    const Container sale = Container().add("0004", "1");
    std::string dc2, dc3;
    if (legacy != nullptr)
        legacy->Payment(sale.raw(), &dc2, &dc3);
    else
        dc3 = terminal.payment(sale).responseText();
    veska::setLogSink(nullptr);
    if (legacy != nullptr) VESKA_ECR_INTERFACE::delAPI(legacy);
    EXPECT_EQ(term.finish(), "");
    EXPECT_TRUE(cancelled);
    if (who == Canceller::Terminal) {
        EXPECT_EQ(outcome, CancelOutcome::Pending);
        EXPECT_EQ(seen.operations, (std::vector<Operation>{Operation::Payment}));
        EXPECT_EQ(seen.threads, (std::vector<std::thread::id>{std::this_thread::get_id()}));
    } else {
        EXPECT_EQ(abortOut, "");
        EXPECT_EQ(dc2, "000800041019");
    }
    EXPECT_EQ(dc3, kCancelled);
    const std::string h = ack ? "FF1" : "FFF";
    EXPECT_EQ(messages(term), (std::vector<std::string>{h + "F003000400011", h + "F007"}));
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, CancelBeforeTheRequest,
                         ::testing::Combine(::testing::Values(Canceller::Terminal,
                                                              Canceller::BinaryAbort),
                                            ::testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) == Canceller::Terminal
                                                    ? "Cancel"
                                                    : "BinaryAbort") +
                                    (std::get<1>(test.param) ? "Ack" : "Plain");
                         });

// A held cancel whose operation ends without sending its request (one too long for a frame):
// nothing goes out, then or later, and the operation's own result stands.
TEST_P(Cancel, HeldForARequestNeverSentIsDropped) {
    Workspace ws;
    TerminalPeer term(ack());
    ws.configureLine(term.path(), ack() ? 1 : 0);
    term.expectSilence(300);
    term.start();
    Terminal terminal;
    AbortsSeen seen;
    seen.watch(terminal);
    ASSERT_TRUE(terminal.open(1));
    CancelOutcome outcome = CancelOutcome::NotRunning;
    bool cancelled = false;
    veska::setLogSink([&](int, std::string_view text) {
        if (!cancelled && text.find("Payment - Debut") != std::string_view::npos) {
            cancelled = true;
            outcome = terminal.cancel();
        }
    });
    Result r = terminal.payment(Container().add("0004", std::string(2100, '1')));
    veska::setLogSink(nullptr);
    EXPECT_EQ(terminal.cancel(), CancelOutcome::NotRunning);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(outcome, CancelOutcome::Pending);
    EXPECT_EQ(r.code(), "1068");
    EXPECT_TRUE(messages(term).empty());
    EXPECT_TRUE(seen.operations.empty());
    EXPECT_NE(ws.traceText().find("VESKAAPI::cancel - Annulation abandonnee, operation terminee "
                                  "avant sa demande : Payment"),
              std::string::npos);
}

// Completion on the operation's thread: a callback-style async payment cancelled from the
// caller ends with the terminal's answer, its completion runs where its events ran, and a
// cancel from that completion finds nothing under way.
TEST_P(Cancel, AnAsyncPaymentCompletesOnItsOwnThreadWithTheTerminalsAnswer) {
    Workspace ws;
    TerminalPeer term(ack());
    ws.configureLine(term.path(), ack() ? 1 : 0);
    Signal shown;
    term.receiveRequest("F003");
    term.request({"F005", "00200005Carte"}).call([&] { shown.set(); });
    term.expect("IX", "F007");
    if (ack()) term.sendAck("F007");
    term.respond("F003", kCancelled);
    term.expectSilence(200);
    term.start();
    Terminal terminal;
    ASSERT_TRUE(terminal.open(1));
    std::thread::id eventThread, doneThread;
    CancelOutcome fromCompletion = CancelOutcome::Sent;
    terminal.events().display = [&](const Container&) { eventThread = std::this_thread::get_id(); };
    std::promise<Result> finished;
    terminal.paymentAsync(Container().add("0004", "1"), [&](Result r) {
        doneThread = std::this_thread::get_id();
        fromCompletion = terminal.cancel();
        finished.set_value(std::move(r));
    });
    ASSERT_TRUE(shown.wait());
    EXPECT_EQ(terminal.cancel(), CancelOutcome::Sent);
    Result r = finished.get_future().get();
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(r.code(), "1019");
    EXPECT_EQ(doneThread, eventThread);
    EXPECT_NE(doneThread, std::this_thread::get_id());
    EXPECT_EQ(fromCompletion, CancelOutcome::NotRunning);
}

// One line in the process: a cancel on a Terminal that runs nothing leaves another Terminal's
// payment alone.
TEST_P(Cancel, OfAnIdleTerminalLeavesAnothersOperationAlone) {
    Workspace ws;
    TerminalPeer term(ack());
    ws.configureLine(term.path(), ack() ? 1 : 0);
    term.serve("F003", {{"F005", "00200001X"}}, kApproved);
    term.start();
    Terminal idle, busy;
    ASSERT_TRUE(busy.open(1));
    CancelOutcome outcome = CancelOutcome::Sent;
    busy.events().display = [&](const Container&) {
        outcome = std::async(std::launch::async, [&] { return idle.cancel(); }).get();
    };
    EXPECT_TRUE(busy.payment(Container().add("0004", "1")).ok());
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(outcome, CancelOutcome::NotRunning);
    EXPECT_EQ(messages(term), (std::vector<std::string>{h() + "F003000400011", h() + "F005"}));
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, Cancel, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Ack" : "Plain"; });

// abort() between operations is an operation of its own; its abortSent names it.
TEST(CancelEvents, AnAbortOperationRaisesAbortSent) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.expect("IX", "F007");
    term.start();
    Terminal terminal;
    AbortsSeen seen;
    seen.watch(terminal);
    ASSERT_TRUE(terminal.open(1));
    EXPECT_EQ(terminal.abort().source(), Source::AbortSent);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(seen.operations, (std::vector<Operation>{Operation::Abort}));
}

}  // namespace
