// A terminal that answers every copy of a request with a frame that carries no message, or with
// "OT", cannot keep an operation from returning: both kinds of repeat are bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "message/CPostProcess.h"
#include "tests/dialogue/Rig.h"

using dialogue::kSale;
using dialogue::LineKind;
using dialogue::Rig;
using peer::Reply;

namespace {

// Frames without message data make the runner run the same exchange at most this many times more.
constexpr int kRunnerRepeats = 3;

struct Flood {
    const char* name;
    bool ack;
    std::vector<Reply> answer;  // to every copy
    int copies;                 // of the request, in all
    std::vector<int> attempts;  // attempt digit of each copy (acknowledged dialogue)
    const char* trace;
};

const Flood kFloods[] = {
    // The runner's bound: the request and three re-runs.
    {"PlainEmptyAck",
     false,
     {{"AK", ""}},
     kRunnerRepeats + 1,
     {},
     "VESKAAPI::FunctionTemplate - Trop de trames sans message : -4"},
    {"PlainEmptyNak",
     false,
     {{"NK", ""}},
     kRunnerRepeats + 1,
     {},
     "VESKAAPI::FunctionTemplate - Trop de trames sans message : -5"},
    {"AckThenEmptyAck",
     true,
     {{"AK", "FF1F003"}, {"AK", ""}},
     kRunnerRepeats + 1,
     {1, 1, 1, 1},
     "VESKAAPI::FunctionTemplate - Trop de trames sans message : -4"},
    {"AckThenEmptyNak",
     true,
     {{"AK", "FF1F003"}, {"NK", ""}},
     kRunnerRepeats + 1,
     {1, 1, 1, 1},
     "VESKAAPI::FunctionTemplate - Trop de trames sans message : -5"},
    // The sender's bound: three "OT"s re-send without counting, then each one counts.
    {"EndOfTransmission",
     true,
     {{"OT", ""}},
     3 + CPostProcess::kMaxUncountedResends,
     {1, 1, 1, 1, 2, 3},
     "CProcess::communicateClient->SendAppli - resp : -2"},
    {"Nak", true, {{"NK", ""}}, 3, {1, 2, 3}, "CProcess::communicateClient->SendAppli - resp : -2"},
};

void PrintTo(const Flood& c, std::ostream* os) {
    *os << c.name;
}

class BoundedRepeats : public ::testing::TestWithParam<Flood> {};

TEST_P(BoundedRepeats, TheOperationStillReturns1068) {
    const Flood& c = GetParam();
    Rig rig(c.ack, LineKind::Probed);
    rig.withoutJournal();
    rig.term.answerEvery(c.answer, 400, 20);
    auto& api = rig.open();
    const int ackMs = 300, responseMs = 300;
    rig.setWaits(responseMs, ackMs);
    std::string dc2, dc3 = "old";
    const auto start = std::chrono::steady_clock::now();
    api.Payment(kSale, &dc2, &dc3);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800041068");
    EXPECT_EQ(dc3, "");
    EXPECT_TRUE(rig.endedWithPurge()) << rig.lineEvents();
    EXPECT_TRUE(rig.traced(c.trace));

    std::vector<std::string> expected;
    for (int i = 0; i < c.copies; ++i)
        expected.push_back(rig.ix("F003", kSale, c.ack ? c.attempts[static_cast<size_t>(i)] : 1));
    EXPECT_EQ(rig.sent(), expected);

    // The worst case with these waits, had every answer come at the last moment: each exchange
    // sends at most 3 + kMaxUncountedResends copies, each followed by an acknowledgement wait,
    // then one response wait; each wait may overrun by one read unit.
    const int unit = 120;
    const int exchange =
        (3 + CPostProcess::kMaxUncountedResends) * (ackMs + unit) + responseMs + unit;
    EXPECT_LT(waited, std::chrono::milliseconds((kRunnerRepeats + 1) * exchange));
}

INSTANTIATE_TEST_SUITE_P(Floods, BoundedRepeats, ::testing::ValuesIn(kFloods),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
