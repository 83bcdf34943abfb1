// What reaches the line just before the terminal's final response: noise, a partial start
// marker, frames without message data, an over-long frame, a hang-up. When the final response
// reached the line intact the till gets exactly that response; otherwise a defined failure
// within the bound its waits allow. Both dialogues.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/dialogue/Rig.h"

using dialogue::Frame;
using dialogue::kApproved;
using dialogue::kSale;
using dialogue::Rig;

namespace {

constexpr int kResponseMs = 1500;
constexpr int kAckMs = 400;
constexpr int kUnitMs = 120;
constexpr int kSlackMs = 800;

struct Event {
    const char* name;
    // Bytes sent just before the final response, in the same write: "{H}" stands for the
    // dialogue's message header.
    std::string before;
    const char* code;   // "" when the final response must come through
    int responseWaits;  // full response waits the failure may take
};

const Event kEvents[] = {
    {"Noise1", "\x01", "", 0},
    {"Noise2", "\r\n", "", 0},
    {"Noise25", std::string(25, '#'), "", 0},
    {"PartialMarker", "DLEDLE", "", 0},
    {"PartialMarkerAndType", "DLEDLEDLEDLEDL", "", 0},
    {"EmptyAk", Frame("AK", ""), "", 0},
    {"EmptyOt", Frame("OT", ""), "", 0},
    {"EmptyNk", Frame("NK", ""), "", 0},
    {"EmptyIx", Frame("IX", ""), "", 0},
    {"StrayAckOfTheRequest", Frame("AK", "{H}F003"), "", 0},
    {"OverLong", "DLEDLEDLEDLEDLEIX2051" + std::string(2030, '0'), "", 0},
    {"NoiseThenPartialMarker", "xyzDLEDLED", "", 0},
};

void PrintTo(const Event& e, std::ostream* os) {
    *os << e.name;
}

std::string withHeader(std::string text, const std::string& header) {
    for (size_t at; (at = text.find("{H}")) != std::string::npos;) text.replace(at, 3, header);
    return text;
}

// A payment through the binary interface; what it took, in milliseconds.
template <typename Api>
auto TimedPayment(Api& api, std::string* dc2, std::string* dc3) {
    const auto start = std::chrono::steady_clock::now();
    api.Payment(kSale, dc2, dc3);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

class FinalAfter : public ::testing::TestWithParam<std::tuple<bool, Event>> {};

TEST_P(FinalAfter, TheTillGetsExactlyTheFinalResponse) {
    const bool ack = std::get<0>(GetParam());
    const Event& e = std::get<1>(GetParam());
    Rig rig(ack);
    const std::string final = rig.ix("F003", kApproved);
    rig.term.receiveRequest("F003").sendRaw(withHeader(e.before, rig.header()) + final);
    if (ack) rig.term.expect("AK", "F003");
    auto& api = rig.open();
    rig.setWaits(kResponseMs, kAckMs);
    std::string dc2, dc3 = "old";
    const auto tookMs = TimedPayment(api, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_LT(tookMs, kResponseMs) << "the final response was not taken when it arrived";
    // The request went out once: nothing was sent again for what came before the response.
    std::vector<std::string> expected = {rig.ix("F003", kSale)};
    if (ack) expected.push_back(rig.ak("F003"));
    EXPECT_EQ(rig.sent(), expected);
}

// The same bytes arriving 300 ms before the final response, apart from it.
TEST_P(FinalAfter, AndAlsoWhenThePauseSeparatesThem) {
    const bool ack = std::get<0>(GetParam());
    const Event& e = std::get<1>(GetParam());
    Rig rig(ack);
    rig.term.receiveRequest("F003")
        .sendRaw(withHeader(e.before, rig.header()))
        .pause(300)
        .respond("F003", kApproved);
    auto& api = rig.open();
    rig.setWaits(kResponseMs, kAckMs);
    std::string dc2, dc3 = "old";
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    std::vector<std::string> expected = {rig.ix("F003", kSale)};
    if (ack) expected.push_back(rig.ak("F003"));
    EXPECT_EQ(rig.sent(), expected);
}

INSTANTIATE_TEST_SUITE_P(Events, FinalAfter,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kEvents)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) ? "Ack" : "Plain") +
                                    std::get<1>(test.param).name;
                         });

// Noise in front of the acknowledgement of the request: the acknowledgement is still taken and
// the request goes out once.
TEST(LineEvents, NoiseBeforeTheAcknowledgement) {
    Rig rig(true);
    rig.term.expect("IX", "F003").sendRaw("\x01\x02" + rig.ak("F003")).respond("F003", kApproved);
    auto& api = rig.open();
    rig.setWaits(kResponseMs, kAckMs);
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{rig.ix("F003", kSale), rig.ak("F003")}));
    EXPECT_TRUE(rig.traced("CRS232::Receive - Format de donnees incorrecte."));
    EXPECT_TRUE(rig.traced("CRS232::Receive - Octets ignores : 2"));
}

// The line hangs up while the till waits for the final response: "1068" at once, not after the
// transaction time-out.
class HangUp : public ::testing::TestWithParam<bool> {};

TEST_P(HangUp, EndsTheWaitAtOnceWith1068) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003").pause(100).hangUp();
    auto& api = rig.open();
    rig.setWaits(5000, kAckMs);
    std::string dc2, dc3 = "old";
    const auto tookMs = TimedPayment(api, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800041068");
    EXPECT_EQ(dc3, "");
    EXPECT_LT(tookMs, 100 + 2 * kUnitMs + kSlackMs);
    EXPECT_TRUE(rig.traced("CRS232::Receive - Ligne interrompue : " + rig.term.path()));
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, HangUp, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Ack" : "Plain"; });

// A flood of frames without message is skipped, however long: the final response behind it is
// the till's, and the request was sent once.
TEST(LineEvents, AFloodOfEmptyFramesIsSkipped) {
    Rig rig(false);
    std::string flood;
    for (int i = 0; i < 40; ++i) flood += Frame("AK", "");
    rig.term.expect("IX", "F003").sendRaw(flood).sendMessage("F003", kApproved).expectSilence(200);
    auto& api = rig.open();
    rig.setWaits(kResponseMs, kAckMs);
    std::string dc2, dc3 = "old";
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_EQ(rig.sent(), std::vector<std::string>{rig.ix("F003", kSale)});
}

}  // namespace
