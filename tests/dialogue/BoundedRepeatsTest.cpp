// A terminal that floods the line with frames that carry no message, or answers every copy of
// a request with "OT", cannot keep an operation from returning: frames without message are
// skipped until the operation's own deadline and the request is never sent again for them; the
// copies of a refused request are the three numbered attempts.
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

struct Flood {
    const char* name;
    bool ack;
    std::vector<Reply> answer;  // to every copy
    int copies;                 // of the request, in all
    std::vector<int> attempts;  // attempt digit of each copy (acknowledged dialogue)
    const char* code;           // the result: the deadline's "106B", or a refused request's "1068"
    const char* trace;
};

// Many frames without message: none of them ends the wait, however many they are.
std::vector<Reply> flood(const Reply& first, const Reply& each) {
    std::vector<Reply> replies;
    if (!first.type.empty()) replies.push_back(first);
    for (int i = 0; i < 30; ++i) replies.push_back(each);
    return replies;
}

const Flood kFloods[] = {
    {"PlainEmptyAck",
     false,
     flood({}, {"AK", ""}),
     1,
     {},
     "106B",
     "CProcess::ReceiveAppli - Trame sans message ignoree : -4"},
    {"PlainEmptyNak",
     false,
     flood({}, {"NK", ""}),
     1,
     {},
     "106B",
     "CProcess::ReceiveAppli - Trame sans message ignoree : -5"},
    {"AckThenEmptyAck",
     true,
     flood({"AK", "FF1F003"}, {"AK", ""}),
     1,
     {1},
     "106B",
     "CProcess::ReceiveAppli - Trame sans message ignoree : -4"},
    {"AckThenEmptyNak",
     true,
     flood({"AK", "FF1F003"}, {"NK", ""}),
     1,
     {1},
     "106B",
     "CProcess::ReceiveAppli - Trame sans message ignoree : -5"},
    // Each "OT" to a copy counts an attempt.
    {"EndOfTransmission",
     true,
     {{"OT", ""}},
     3,
     {1, 2, 3},
     "1068",
     "CProcess::communicateClient->SendAppli - resp : -2"},
    {"Nak",
     true,
     {{"NK", ""}},
     3,
     {1, 2, 3},
     "1068",
     "CProcess::communicateClient->SendAppli - resp : -2"},
};

void PrintTo(const Flood& c, std::ostream* os) {
    *os << c.name;
}

class BoundedRepeats : public ::testing::TestWithParam<Flood> {};

TEST_P(BoundedRepeats, TheOperationStillReturns) {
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
    EXPECT_EQ(dc2, std::string("00080004") + c.code);
    EXPECT_EQ(dc3, "");
    // A refused request leaves the line purged; a deadline leaves it as it is.
    EXPECT_EQ(rig.endedWithPurge(), std::string(c.code) == "1068") << rig.lineEvents();
    EXPECT_TRUE(rig.traced(c.trace));

    std::vector<std::string> expected;
    for (int i = 0; i < c.copies; ++i)
        expected.push_back(rig.ix("F003", kSale, c.ack ? c.attempts[static_cast<size_t>(i)] : 1));
    EXPECT_EQ(rig.sent(), expected);

    // The worst case with these waits, had every answer come at the last moment: one exchange
    // of three copies, each followed by an acknowledgement wait, then one response wait; each
    // wait may overrun by one read unit.
    const int unit = 120;
    const int exchange = 3 * (ackMs + unit) + responseMs + unit;
    EXPECT_LT(waited, std::chrono::milliseconds(exchange + 1000));
}

INSTANTIATE_TEST_SUITE_P(Floods, BoundedRepeats, ::testing::ValuesIn(kFloods),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
