// What a run hands back: the result item and the response container, for every way a final
// response (or its absence) can end a payment, and whether the line was purged at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>

#include "api/Session.h"
#include "tests/dialogue/HostCallbacks.h"
#include "tests/dialogue/Rig.h"

using dialogue::kSale;
using dialogue::LineKind;
using dialogue::Rig;
using peer::TerminalPeer;

namespace {

// Tag 0014, length 0003, value "123": a field that carries no result code.
const std::string kReceipt = "00140003123";

struct FinalCase {
    const char* name;
    const char* fct;  // function of the terminal's last message
    std::string dc;   // its container
    std::string dc2;  // first output
    std::string dc3;  // second output
    bool purged;
};

// The first output holds the code under tag 0008, the second the final container unchanged. Codes
// that came from the terminal leave the line unpurged even when they are unknown or not numeric; a
// final without a code gives 1068 or 1100 and a purge. With no accepted final the second output is
// emptied.
const FinalCase kFinalCases[] = {
    {"Approved", "F003", TerminalPeer::result("0000") + kReceipt, "000800040000",
     TerminalPeer::result("0000") + kReceipt, false},
    {"UnknownTerminalCode", "F003", TerminalPeer::result("9999"), "000800049999",
     TerminalPeer::result("9999"), false},
    {"CodeStartingWithALetter", "F003", kReceipt + TerminalPeer::result("A12F"), "00080004A12F",
     kReceipt + TerminalPeer::result("A12F"), false},
    {"ZerosThenALetter", "F003", TerminalPeer::result("00X1"), "0008000400X1",
     TerminalPeer::result("00X1"), false},
    {"NoResultCode", "F003", kReceipt, "000800041068", kReceipt, true},
    {"EmptyResponse", "F003", "", "000800041100", "", true},
    // Not the payment's answer: skipped, and nothing else comes before the deadline.
    {"AnotherFunction", "F009", TerminalPeer::result("0000"), "00080004106B", "", false},
};

// GoogleTest finds this overload by argument lookup and prints the case name on failure rather
// than the raw object.
void PrintTo(const FinalCase& c, std::ostream* os) {
    *os << c.name;
}

class FinalResponse : public ::testing::TestWithParam<std::tuple<bool, FinalCase>> {};

TEST_P(FinalResponse, SetsTheOutputsFromTheFinalResponseOnly) {
    const bool ack = std::get<0>(GetParam());
    const FinalCase& c = std::get<1>(GetParam());
    Rig rig(ack, LineKind::Probed);
    const bool other = std::string(c.fct) != "F003";
    // A display request first: its container must not leak into the outputs.
    rig.term.receiveRequest("F003").request({"F005", "00120005Carte"}).sendMessage(c.fct, c.dc);
    // A message for another function gets no "AK", so the script must not wait for one.
    if (ack && !other) rig.term.expect("AK");
    rig.term.expectSilence(100);
    auto& api = rig.open();
    // Must follow `open()`. The AnotherFunction case sits out this whole response wait, which is
    // why it is cut to 800 ms.
    rig.setWaits(800, 800);
    // "old" shows that both outputs are overwritten, even where the expected value is empty.
    std::string dc2 = "old", dc3 = "old";
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, c.dc2);
    EXPECT_EQ(dc3, c.dc3);
    EXPECT_EQ(rig.endedWithPurge(), c.purged) << rig.lineEvents();
    // Exactly one display call: the final response must not trigger a callback of its own.
    EXPECT_EQ(dialogue::host().calls, std::vector<std::string>{"display:00120005Carte"});

    // Order on the line: the payment request, the "AK" of the display request, the empty reply to
    // it, then the "AK" of the final. The plain dialogue has just the two "IX" frames.
    std::vector<std::string> expected = {rig.ix("F003", kSale)};
    if (ack) expected.push_back(rig.ak("F005"));
    expected.push_back(rig.ix("F005"));
    if (ack && !other) expected.push_back(rig.ak(c.fct));
    EXPECT_EQ(rig.sent(), expected);
    EXPECT_TRUE(rig.traced("VESKAAPI::FunctionTemplate - _sDC2 : <" + c.dc2 + ">"));
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, FinalResponse,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kFinalCases)),
                         [](const auto& test) {
                             // The dialogue prefix keeps names unique, since each case runs once
                             // per dialogue, as in "AckApproved" and "PlainApproved".
                             return std::string(std::get<0>(test.param) ? "Ack" : "Plain") +
                                    std::get<1>(test.param).name;
                         });

class Runner : public ::testing::TestWithParam<bool> {};

TEST_P(Runner, NoAnswerInTimeIs106BWithoutPurge) {
    Rig rig(GetParam(), LineKind::Probed);
    // The terminal takes the request and then says nothing, so only the response wait can end the
    // payment.
    rig.term.receiveRequest("F003");
    auto& api = rig.open();
    rig.setWaits(300, 300);
    std::string dc2, dc3 = "old";
    const auto start = std::chrono::steady_clock::now();
    api.Payment(kSale, &dc2, &dc3);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "00080004106B");
    EXPECT_EQ(dc3, "");
    // Only a lower bound is checked: giving up early is an error, while a slow machine may take
    // longer.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // Guards the next check, which would also pass if the probe had recorded nothing at all.
    EXPECT_NE(rig.lineEvents(), "");
    EXPECT_FALSE(rig.endedWithPurge()) << rig.lineEvents();
    EXPECT_EQ(rig.sent(), std::vector<std::string>{rig.ix("F003", kSale)});
}

// A final response of exactly seven characters: header and function, no container.
TEST_P(Runner, SevenCharacterResponseIs1100) {
    Rig rig(GetParam());
    rig.term.receiveRequest("F003").sendRaw(dialogue::Frame("IX", rig.header() + "F003"));
    if (GetParam()) rig.term.expect("AK", "F003");
    auto& api = rig.open();
    std::string dc2, dc3 = "old";
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800041100");
    EXPECT_EQ(dc3, "");
    if (GetParam()) {
        // Spelled out in full instead of calling `rig.ak()`, so the length field is checked
        // independently: 21 + 7 = 28.
        EXPECT_EQ(rig.sent().back(), "DLEDLEDLEDLEDLEAK0028FF1F003");
    }
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, Runner, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Ack" : "Plain"; });

// The runner's own value: the leading digits of the result code.
struct ValueCase {
    const char* name;
    // An empty string is different from "-": it still sends a final response, only with no
    // container.
    std::string finalDc;  // "-": the terminal stays silent
    unsigned int value;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class RunnerValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RunnerValue, IsTheLeadingDigitsOfTheResultCode) {
    const ValueCase& c = GetParam();
    Rig rig(false);
    rig.term.receiveRequest("F003");
    if (c.finalDc != "-") rig.term.sendMessage("F003", c.finalDc);
    auto& api = rig.open();
    rig.setWaits(200, 200);
    std::string input = kSale;
    // Calls the runner directly, because `Payment()` is used here only through its outputs. The
    // function and input that an operation would supply are therefore put into the session by
    // hand.
    auto session = VESKA_ECR_INTERFACE::Session::Of(&api);
    ASSERT_NE(session, nullptr);
    session->run.fctID = "F003";
    session->run.input = &input;
    EXPECT_EQ(VESKA_ECR_INTERFACE::VESKAAPI::FunctionTemplate(&api), c.value);
    // `input` is a local string, so the session must not keep its address after the test returns.
    session->run.input = nullptr;
    EXPECT_EQ(rig.finish(), "");
}

// Digits are read up to the first other character: "12A4" gives 12, and silence, reported as 106B,
// gives 106. Zero does not prove approval, since "A12F" and "00X1" give it as well.
INSTANTIATE_TEST_SUITE_P(
    Codes, RunnerValue,
    ::testing::Values(ValueCase{"Approved", TerminalPeer::result("0000"), 0},
                      ValueCase{"Unknown", TerminalPeer::result("9999"), 9999},
                      ValueCase{"Letter", TerminalPeer::result("A12F"), 0},
                      ValueCase{"ZerosThenLetter", TerminalPeer::result("00X1"), 0},
                      ValueCase{"DigitsThenLetter", TerminalPeer::result("12A4"), 12},
                      ValueCase{"NoResultCode", kReceipt, 1068}, ValueCase{"Empty", "", 1100},
                      ValueCase{"Silence", "-", 106}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
