#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/link/LineFixture.h"

using testing_support::EntriesStartingWith;

namespace {

constexpr int kQuietMs = 50;
const std::string kTen = "0123456789";

struct SendCase {
    const char* name;
    std::string data;
    std::string type;
    short crc;
    std::string wire;  // every byte the terminal reads, in order
};

void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name;
}

// Trailers are reference CRC-16/CCITT-FALSE values of the counted characters.
const SendCase kSendCases[] = {
    {"EmptyAck", "", "AK", 0, "DLEDLEDLEDLEDLEAK0021"},
    {"TenCharsIx", kTen, "IX", 0, "DLEDLEDLEDLEDLEIX0031" + kTen},
    {"NegativeReply", "F01F0036666", "NK", 0, "DLEDLEDLEDLEDLENK0032F01F0036666"},
    {"EmptyAckWithTrailer", "", "AK", 1, "DLEDLEDLEDLEDLEAK002166C0"},
    {"TenCharsIxWithTrailer", kTen, "IX", 1, "DLEDLEDLEDLEDLEIX0031" + kTen + "FBC4"},
    {"NegativeReplyWithTrailer", "F01F0036666", "NK", 1, "DLEDLEDLEDLEDLENK0032F01F00366665C59"},
};

class PreSendWire : public LineFixture, public ::testing::TestWithParam<SendCase> {};

TEST_P(PreSendWire, WritesTheFrameByteForByte) {
    const SendCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openLine(c.crc, 1));
    EXPECT_EQ(pre.PreSend(c.data, c.type), 0);
    // Draining until silence also shows that nothing follows the frame.
    EXPECT_EQ(peer::DrainLine(pty.master(), kQuietMs), c.wire);
}

INSTANTIATE_TEST_SUITE_P(Frames, PreSendWire, ::testing::ValuesIn(kSendCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct RoundTripCase {
    const char* name;
    size_t dataLength;
    short crc;
    int received;  // what the receiving side of this system makes of it
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

// The sender does not limit the data; the receiver refuses frames over 2050 characters.
const RoundTripCase kRoundTrips[] = {
    {"Longest", 2029, 0, 0},
    {"LongestWithTrailer", 2029, 1, 0},
    {"OneTooLong", 2030, 0, -5},
};

class PreSendRoundTrip : public LineFixture, public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PreSendRoundTrip, WhatIsSentIsWhatIsReceived) {
    const RoundTripCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openLine(c.crc, 1));
    std::string data;
    for (size_t i = 0; i < c.dataLength; ++i) data.push_back(static_cast<char>('A' + i % 26));
    pre.PreSend(data, "IX");
    std::string wire = peer::DrainLine(pty.master(), kQuietMs);
    char length[8];
    snprintf(length, sizeof length, "%04zu", c.dataLength + 21);
    ASSERT_EQ(wire.size(), c.dataLength + 21 + (c.crc ? 4 : 0));
    EXPECT_EQ(wire.substr(17, 4), length);

    // The same bytes coming back from the terminal.
    ASSERT_TRUE(peer::WriteAll(pty.master(), wire));
    std::string got = "before";
    EXPECT_EQ(pre.PreReceive(&got, 1000), c.received);
    EXPECT_EQ(got, c.received == 0 ? data : "before");
}

INSTANTIATE_TEST_SUITE_P(Lengths, PreSendRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& test) { return std::string(test.param.name); });

struct TraceCase {
    const char* name;
    short mode;
    short crc;
    std::optional<std::string> entry;  // the PreSend entry with its raw pieces, or none at all
};

void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

// "PreSend - " and the length and data are level 3, the marker and type level 2; bit 4 adds the
// layer prefix.
const TraceCase kTraceCases[] = {
    {"Level1", 1, 0, "PreSend - 0031" + kTen},
    {"Level2", 2, 0, "PreSend - DLEDLEDLEDLEDLEIX0031" + kTen},
    {"Level2WithPrefix", 2 | 4, 0, "CPreProcess::PreSend - DLEDLEDLEDLEDLEIX0031" + kTen},
    {"Level1WithTrailer", 1, 1, "PreSend - 0031" + kTen + "FBC4"},
    {"OtherLevels", 4 | 8 | 16 | 32 | 64 | 128, 0, std::nullopt},
};

class PreSendTrace : public LineFixture, public ::testing::TestWithParam<TraceCase> {};

TEST_P(PreSendTrace, WritesEachPieceAtItsLevel) {
    const TraceCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openLine(c.crc, c.mode));
    pre.PreSend(kTen, "IX");
    std::string log = traceText();
    auto entries =
        EntriesStartingWith(log, (c.mode & 4) ? "CPreProcess::PreSend - " : "PreSend - ");
    if (c.entry) {
        EXPECT_EQ(entries, std::vector<std::string>{*c.entry}) << log;
    } else {
        EXPECT_EQ(log.find("PreSend - "), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PreSendTrace, ::testing::ValuesIn(kTraceCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
