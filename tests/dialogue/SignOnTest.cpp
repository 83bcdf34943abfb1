// Sign-on takes three response time-outs, in seconds, out of its input; they stay in force for
// the operations that follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/CPostProcess.h"
#include "tests/dialogue/Rig.h"

using dialogue::kApproved;
using dialogue::Rig;
using peer::TerminalPeer;

namespace {

const dialogue::Waits kWaits;
const int kTrns = kWaits.trns * 1000, kOpr = kWaits.opr * 1000, kEndDay = kWaits.endDay * 1000;

std::string item(const std::string& tag, const std::string& value) {
    char length[8];
    snprintf(length, sizeof length, "%04zu", value.size());
    return tag + length + value;
}

struct SignOnCase {
    const char* name;
    std::string input;
    int trns, opr, endDay;  // in force afterwards, ms
    std::vector<std::string> trace;
};

const SignOnCase kCases[] = {
    {"TransactionOnly",
     item("0006", "60"),
     60000,
     kOpr,
     kEndDay,
     {"SignOn - tagTransTimeOut : 60000", "SignOn - tagOperTimeOut : 000",
      "SignOn - tagManDayTimeOut : 000"}},
    {"AllThree",
     item("0035", "300") + item("0007", "15") + item("0006", "45"),
     45000,
     15000,
     300000,
     {"SignOn - tagTransTimeOut : 45000", "SignOn - tagOperTimeOut : 15000",
      "SignOn - tagManDayTimeOut : 300000"}},
    {"Negative", item("0006", "-10"), kTrns, kOpr, kEndDay, {"SignOn - tagTransTimeOut : -10000"}},
    {"Letters", item("0006", "abc"), kTrns, kOpr, kEndDay, {"SignOn - tagTransTimeOut : abc000"}},
    {"Zero", item("0006", "0"), kTrns, kOpr, kEndDay, {"SignOn - tagTransTimeOut : 0000"}},
    {"Empty", item("0006", ""), kTrns, kOpr, kEndDay, {"SignOn - tagTransTimeOut : 000"}},
    // As atol reads them: leading blanks, a sign, digits up to the first other character.
    {"LeadingBlanks",
     item("0006", "  12"),
     12000,
     kOpr,
     kEndDay,
     {"SignOn - tagTransTimeOut :   12000"}},
    {"DigitsThenLetters",
     item("0007", "+7s"),
     kTrns,
     7000,
     kEndDay,
     {"SignOn - tagOperTimeOut : +7s000"}},
    // Past 32 bits of milliseconds: the longest wait that fits, never a product wrapped round
    // (2147484 s would wrap negative, 4294968 s to 0.7 s).
    {"Overflow",
     item("0006", "2147484"),
     2147483000,
     kOpr,
     kEndDay,
     {"SignOn - tagTransTimeOut : 2147484000"}},
    {"WrapsToAShortWait",
     item("0006", "4294968"),
     2147483000,
     kOpr,
     kEndDay,
     {"SignOn - tagTransTimeOut : 4294968000"}},
    {"FarPast32Bits",
     item("0007", "99999999"),
     kTrns,
     2147483000,
     kEndDay,
     {"SignOn - tagOperTimeOut : 99999999000"}},
    {"LargestThatFits",
     item("0006", "2147483"),
     2147483000,
     kOpr,
     kEndDay,
     {"SignOn - tagTransTimeOut : 2147483000"}},
};

void PrintTo(const SignOnCase& c, std::ostream* os) {
    *os << c.name;
}

class SignOn : public ::testing::TestWithParam<SignOnCase> {};

TEST_P(SignOn, SetsTheTimeOutsItCarries) {
    const SignOnCase& c = GetParam();
    Rig rig(false);
    rig.term.receiveRequest("F001").respond("F001", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.SignOn(c.input, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(g_postProcess->curTrnsTimeout, c.trns);
    EXPECT_EQ(g_postProcess->curOprTimeout, c.opr);
    EXPECT_EQ(g_postProcess->curEndDayTimeout, c.endDay);
    EXPECT_EQ(g_postProcess->curETopUpTimeout, kWaits.eTopUp * 1000);
    // Sign-on's own wait already uses the operation time-out it set.
    EXPECT_EQ(g_postProcess->responseTimeout, c.opr);
    // The request goes out unchanged.
    EXPECT_EQ(rig.sent().front(), rig.ix("F001", c.input));
    for (const auto& line : c.trace) EXPECT_TRUE(rig.traced("VESKAAPI::" + line)) << line;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SignOn, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The three lines come in order, between the start line and the run.
TEST(SignOnTrace, ThreeLinesBetweenTheStartLineAndTheRun) {
    Rig rig(true);
    rig.term.receiveRequest("F001").respond("F001", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.SignOn(item("0006", "60"), &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    const auto entries = rig.traceEntries();
    std::vector<std::string> between;
    bool inside = false;
    for (const auto& e : entries) {
        if (e == "********** CECRAPI::SignOn - Debut **********") {
            inside = true;
            continue;
        }
        if (e.rfind("VESKAAPI::FunctionTemplate", 0) == 0) break;
        if (inside) between.push_back(e);
    }
    EXPECT_EQ(between, (std::vector<std::string>{"VESKAAPI::SignOn - tagTransTimeOut : 60000",
                                                 "VESKAAPI::SignOn - tagOperTimeOut : 000",
                                                 "VESKAAPI::SignOn - tagManDayTimeOut : 000"}));
}

// A later payment waits the transaction time-out of the last sign-on; a sign-on without
// time-outs brings back the configured ones.
TEST(SignOnTrace, LaterOperationsUseTheTimeOutsOfTheLastSignOn) {
    Rig rig(false);
    rig.term.receiveRequest("F001").respond("F001", kApproved);
    rig.term.receiveRequest("F003").respond("F003", kApproved);
    rig.term.receiveRequest("F001").respond("F001", kApproved);
    rig.term.receiveRequest("F003").respond("F003", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.SignOn(item("0006", "60"), &dc2, &dc3);
    api.Payment("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(g_postProcess->responseTimeout, 60000);
    api.SignOn("", &dc2, &dc3);
    api.Payment("", &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(g_postProcess->responseTimeout, kTrns);
}

}  // namespace
