// What the cash register accepts from the terminal while it waits for a message: the function
// of the operation under way through fctRef, the terminal's own requests, and the frames it
// refuses or cannot use.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "message/CPostProcess.h"
#include "tests/dialogue/HostCallbacks.h"
#include "tests/dialogue/Rig.h"

using dialogue::Frame;
using dialogue::host;
using dialogue::kApproved;
using dialogue::kSale;
using dialogue::Rig;
using peer::TerminalPeer;

namespace {

std::string dialogueName(bool ack) {
    return ack ? "Ack" : "Plain";
}

class Receive : public ::testing::TestWithParam<bool> {};

// In the acknowledged dialogue the final response is accepted after the register has answered
// terminal requests, because fctRef keeps the operation's function; the plain dialogue never
// touches it.
TEST_P(Receive, FctRefCarriesThePaymentAcrossTerminalRequests) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003")
        .request({"F006", "00130006Ticket"})
        .request({"F005", "00120005Carte"})
        .request({"F016", "00150002OK"})
        .respond("F003", kApproved);
    auto& api = rig.open();
    g_postProcess->fctRef = ack ? "" : "F00F";
    std::vector<std::string> seen;
    host().duringDisplay = [&seen] { seen.push_back(g_postProcess->fctRef); };
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(seen, std::vector<std::string>{ack ? "F003" : "F00F"});
    EXPECT_EQ(g_postProcess->fctRef, ack ? "" : "F00F");
    if (ack) {
        EXPECT_EQ(rig.sent().back(), "DLEDLEDLEDLEDLEAK0028FF1F003");
        EXPECT_TRUE(rig.traced("CProcess::ReceiveAppli - Envoi Trames:: - fctRef : F003"));
    }
}

// A payment that timed out after a terminal request leaves fctRef set. Its final, arriving
// during the next operation, is not that operation's answer: it is recorded against the payment
// (acknowledged in the acknowledged dialogue) and the echo test waits on for its own.
TEST_P(Receive, ALateFinalOfThePaymentIsNotTheNextOperationsAnswer) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003").request({"F005", "00120005Carte"});
    rig.term.receiveRequest("F00F").sendMessage("F003", kApproved);
    if (ack) rig.term.expect("AK", "F003");
    rig.term.respond("F00F", kApproved);
    auto& api = rig.open();
    rig.setWaits(300, 300);
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(dc2, "00080004106B");
    if (ack) {
        EXPECT_EQ(g_postProcess->fctRef, "F003");
    }
    api.EchoTest("", &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    const auto sent = rig.sent();
    // The echo test's request, then (acknowledged) the late final's and its own final's "AK".
    ASSERT_EQ(sent.size(), ack ? 6u : 3u);
    if (ack) {
        EXPECT_EQ(sent[4], rig.ak("F003"));
        EXPECT_EQ(sent[5], rig.ak("F00F"));
    }
    int late = 0;
    const std::string head =
        "CProcess::ReceiveAppli - Reponse tardive de l'operation precedente : F003 - ";
    for (const auto& e : rig.traceEntries())
        late += e.rfind(head, 0) == 0 && e.size() > kApproved.size() &&
                e.compare(e.size() - kApproved.size(), kApproved.size(), kApproved) == 0;
    EXPECT_EQ(late, 1);
}

// The terminal's answer to the payment names another operation: skipped, neither acknowledged
// nor refused; the payment's own final that follows is taken.
TEST_P(Receive, AnotherFunctionIsSkipped) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003").sendMessage("F009", kApproved).respond("F003", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    std::vector<std::string> expected = {rig.ix("F003", kSale)};
    if (ack) expected.push_back(rig.ak("F003"));
    EXPECT_EQ(rig.sent(), expected);
    EXPECT_TRUE(rig.traced("CProcess::ReceiveAppli - Trame ignoree : 0 - fonction inattendue"));
}

// An "AK" without message data while the register waits for the response is ignored: the
// request is not sent again, and the response that follows is taken.
TEST_P(Receive, AnEmptyAckDuringTheResponseWaitIsIgnored) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003").sendFrame("AK", "").respond("F003", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    std::vector<std::string> expected = {rig.ix("F003", kSale)};
    if (ack) expected.push_back(rig.ak("F003"));
    EXPECT_EQ(rig.sent(), expected);
    EXPECT_TRUE(rig.traced("CProcess::ReceiveAppli - Trame sans message ignoree : -4"));
}

// The answer to an intermediate message waits the operation time-out; the answers to display,
// print and input requests keep the payment's transaction time-out.
class NextWait : public ::testing::TestWithParam<std::tuple<bool, std::string>> {};

TEST_P(NextWait, FollowsTheFunctionOfTheAnswer) {
    const bool ack = std::get<0>(GetParam());
    const std::string fct = std::get<1>(GetParam());
    const bool operationWait = fct == "F016";
    Rig rig(ack);
    rig.withoutJournal();
    rig.term.receiveRequest("F003").request({fct, "00150002OK"});
    auto& api = rig.open();
    rig.setWaits(700, 300);
    g_postProcess->curOprTimeout = 200;
    std::string dc2, dc3;
    const auto start = std::chrono::steady_clock::now();
    api.Payment(kSale, &dc2, &dc3);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "00080004106B");
    EXPECT_EQ(g_postProcess->responseTimeout, operationWait ? 200 : 700);
    if (operationWait) {
        EXPECT_LT(waited, std::chrono::milliseconds(650));
    } else {
        EXPECT_GE(waited, std::chrono::milliseconds(700));
    }
    EXPECT_EQ(rig.sent().back(), rig.ix(fct));
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, NextWait,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(std::string("F016"), "F005", "F006",
                                                              "F004")),
                         [](const auto& test) {
                             return dialogueName(std::get<0>(test.param)) + std::get<1>(test.param);
                         });

TEST_P(Receive, AnIntermediateMessageIsAnsweredWithoutACallback) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003").request({"F016", "00150002OK"}).respond("F003", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_TRUE(host().calls.empty());
    std::vector<std::string> expected = {rig.ix("F003", kSale)};
    if (ack) expected.push_back("DLEDLEDLEDLEDLEAK0028FF1F016");
    expected.push_back(ack ? "DLEDLEDLEDLEDLEIX0028FF1F016" : "DLEDLEDLEDLEDLEIX0028FFFF016");
    if (ack) expected.push_back(rig.ak("F003"));
    EXPECT_EQ(rig.sent(), expected);
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, Receive, ::testing::Bool(),
                         [](const auto& test) { return dialogueName(test.param); });

// Frames without a usable message, after a display request has been served, are skipped: the
// display is not served again from the previous message's values, nothing is refused, and the
// final response that follows is the payment's.
struct Unusable {
    const char* name;
    std::string bytes;
    const char* trace;  // "" when no particular line is due
};

const Unusable kUnusable[] = {
    {"ShortMessage", Frame("IX", "FF1F0"),
     "CProcess::ReceiveAppli - Trame ignoree : 0 - message trop court"},
    {"EndOfTransmissionWithData", Frame("OT", "FF1F003"),
     "CProcess::ReceiveAppli - Trame ignoree : -3 - trame sans message attendu"},
    {"UnknownType", Frame("ZZ", "FF1F003"),
     "CProcess::ReceiveAppli - Trame ignoree : -2 - type inconnu ou trame incomplete"},
    {"EmptyMessage", Frame("IX", ""), "CProcess::ReceiveAppli - Trame sans message ignoree : 0"},
};

void PrintTo(const Unusable& c, std::ostream* os) {
    *os << c.name;
}

class UnusableFrame : public ::testing::TestWithParam<std::tuple<bool, Unusable>> {};

TEST_P(UnusableFrame, IsSkipped) {
    const bool ack = std::get<0>(GetParam());
    const Unusable& c = std::get<1>(GetParam());
    Rig rig(ack);
    rig.term.receiveRequest("F003")
        .request({"F005", "00120005Carte"})
        .sendRaw(c.bytes)
        .respond("F003", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3 = "old";
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_EQ(host().calls, std::vector<std::string>{"display:00120005Carte"});
    std::vector<std::string> expected = {rig.ix("F003", kSale)};
    if (ack) expected.push_back(rig.ak("F005"));
    expected.push_back(rig.ix("F005"));
    if (ack) expected.push_back(rig.ak("F003"));
    EXPECT_EQ(rig.sent(), expected);
    if (*c.trace != '\0') {
        EXPECT_TRUE(rig.traced(c.trace));
    }
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, UnusableFrame,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kUnusable)),
                         [](const auto& test) {
                             return dialogueName(std::get<0>(test.param)) +
                                    std::get<1>(test.param).name;
                         });

}  // namespace
