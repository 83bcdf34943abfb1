#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "tests/link/LineFixture.h"

using testing_support::EntriesStartingWith;
using testing_support::HasEntry;

namespace {

const std::string kTen = "0123456789";
const std::string kLong2029(2029, 'x');
const std::string kLong2030(2030, 'x');

struct ReceiveCase {
    const char* name;
    short crc;
    std::string wire;  // what the terminal writes
    int result;
    std::string data;       // the data text afterwards; it starts as "before"
    std::string classLine;  // the level-32 classification entry, "" when none is due
};

void PrintTo(const ReceiveCase& c, std::ostream* os) {
    *os << c.name;
}

// Trailers are reference CRC-16/CCITT-FALSE values of the counted characters.
const ReceiveCase kCases[] = {
    {"Message", 0, "DLEDLEDLEDLEDLEIX0031" + kTen, 0, kTen, "PreReceive - MSG reçu"},
    {"AckWithData", 0, "DLEDLEDLEDLEDLEAK0028FF1F005", -4, "FF1F005", "PreReceive - Trames:: reçu"},
    {"Nak", 0, "DLEDLEDLEDLEDLENK0032F01F0036666", -5, "F01F0036666", "PreReceive - NAK reçu"},
    {"EndOfTransmission", 0, "DLEDLEDLEDLEDLEOT0021", -3, "",
     "PreReceive - FIN DE TRANSMISSION DU TPE"},
    {"LowerCaseType", 0, "DLEDLEDLEDLEDLEix0031" + kTen, -2, kTen, "PreReceive - Autre reçu"},
    {"UnknownType", 0, "DLEDLEDLEDLEDLEZZ0031" + kTen, -2, kTen, "PreReceive - Autre reçu"},
    {"BadMarker", 0, "XLEDLEDLEDLEDLEIX0031" + kTen, 4444, "before", ""},
    {"LongestFrame", 0, "DLEDLEDLEDLEDLEIX2050" + kLong2029, 0, kLong2029, "PreReceive - MSG reçu"},
    {"OverLong", 0, "DLEDLEDLEDLEDLEIX2051" + kLong2030, -5, "before", ""},
    // A length field of 21 or less, negative ones included, counts the header alone: nothing
    // more is read, however much follows on the line.
    {"LengthBelowTheHeader", 0, "DLEDLEDLEDLEDLEIX0010" + kTen, 0, "", "PreReceive - MSG reçu"},
    {"NegativeLength", 0, "DLEDLEDLEDLEDLEIX-100" + std::string(3000, 'x'), 0, "",
     "PreReceive - MSG reçu"},
    {"NegativeLengthWithTrailer", 1, "DLEDLEDLEDLEDLEIX-100" + std::string(3000, 'x'), -6, "",
     "PreReceive - CRC Erronnée"},
    // A body that stops is waited for until the wait ends: no frame came in time.
    {"BodyCutShort", 0, "DLEDLEDLEDLEDLEIX0031" + kTen.substr(0, 5), -1, "before", ""},
    {"MessageWithTrailer", 1, "DLEDLEDLEDLEDLEIX0031" + kTen + "FBC4", 0, kTen,
     "PreReceive - MSG reçu"},
    {"AckWithTrailer", 1, "DLEDLEDLEDLEDLEAK002166C0", -4, "", "PreReceive - Trames:: reçu"},
    {"NakWithTrailer", 1, "DLEDLEDLEDLEDLENK0032F01F00366665C59", -5, "F01F0036666",
     "PreReceive - NAK reçu"},
    {"EndOfTransmissionWithTrailer", 1, "DLEDLEDLEDLEDLEOT002187C0", -3, "",
     "PreReceive - FIN DE TRANSMISSION DU TPE"},
    {"BadTrailer", 1, "DLEDLEDLEDLEDLEIX0031" + kTen + "FBC5", -6, kTen,
     "PreReceive - CRC Erronnée"},
    {"BadTrailerOnAck", 1, "DLEDLEDLEDLEDLEAK002166C1", -6, "", "PreReceive - CRC Erronnée"},
    // A terminal that sends no trailer on a line that expects one: the body never completes.
    {"TrailerMissing", 1, "DLEDLEDLEDLEDLEIX0031" + kTen, -1, "before", ""},
};

class PreReceiveClassifies : public LineFixture, public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(PreReceiveClassifies, EveryKindOfFrame) {
    const ReceiveCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openLine(c.crc, 8 | 32));
    ASSERT_TRUE(peer::WriteAll(pty.master(), c.wire));
    std::string data = "before";
    EXPECT_EQ(pre.PreReceive(&data, 1000), c.result);
    EXPECT_EQ(data, c.data);

    std::string log = traceText();
    // What was read of the frame, at least its header, is traced at level 8.
    auto read = EntriesStartingWith(log, "PreReceive - Trame : ");
    ASSERT_EQ(read.size(), 1u) << log;
    EXPECT_EQ(read[0].substr(0, 21 + 21), "PreReceive - Trame : " + c.wire.substr(0, 21));
    auto classified = EntriesStartingWith(log, "PreReceive - ");
    classified.erase(classified.begin());  // the frame entry
    if (c.classLine.empty()) {
        EXPECT_TRUE(classified.empty()) << log;
    } else {
        EXPECT_EQ(classified, std::vector<std::string>{c.classLine}) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, PreReceiveClassifies, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

class PreReceiveLine : public LineFixture, public ::testing::Test {};

TEST_F(PreReceiveLine, ClassificationAndFrameEntriesHaveTheirOwnLevels) {
    const std::string wire = "DLEDLEDLEDLEDLEIX0031" + kTen;
    ASSERT_NO_FATAL_FAILURE(openLine(0, 32));
    std::string data;
    ASSERT_TRUE(peer::WriteAll(pty.master(), wire));
    ASSERT_EQ(pre.PreReceive(&data, 1000), 0);
    EXPECT_EQ(EntriesStartingWith(traceText(), "PreReceive"),
              std::vector<std::string>{"PreReceive - MSG reçu"});

    ws.removeTrace();
    g_tracer->SetTraceMode(8);
    ASSERT_TRUE(peer::WriteAll(pty.master(), wire));
    ASSERT_EQ(pre.PreReceive(&data, 1000), 0);
    std::string log = traceText();
    EXPECT_TRUE(HasEntry(log, "PreReceive - Trame : " + wire)) << log;
    EXPECT_EQ(log.find("MSG reçu"), std::string::npos) << log;
}

// "OT" discards nothing: a final response may follow it on the line.
TEST_F(PreReceiveLine, EndOfTransmissionKeepsWhatFollows) {
    ASSERT_NO_FATAL_FAILURE(openLine(0, 1));
    ASSERT_TRUE(peer::WriteAll(pty.master(), "DLEDLEDLEDLEDLEOT0021DLEDLEDLEDLEDLEIX0031" + kTen));
    // Let every byte reach the library's side before the first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string data = "before";
    ASSERT_EQ(pre.PreReceive(&data, 1000), -3);
    EXPECT_EQ(data, "");
    EXPECT_EQ(pre.PreReceive(&data, 0), 0);
    EXPECT_EQ(data, kTen);
}

TEST_F(PreReceiveLine, NoTimeLeftStillPollsExactlyOnce) {
    ASSERT_NO_FATAL_FAILURE(openLine(0, 8));
    for (int timeout : {0, -1000}) {
        SCOPED_TRACE(timeout);
        ws.removeTrace();
        std::string data = "before";
        EXPECT_EQ(pre.PreReceive(&data, timeout), -1);
        EXPECT_EQ(data, "before");
        std::string log = traceText();
        EXPECT_EQ(EntriesStartingWith(log, "PreReceive :Elapsed time : "),
                  std::vector<std::string>{"PreReceive :Elapsed time : 0  - Timeout " +
                                           std::to_string(timeout)})
            << log;
        EXPECT_TRUE(HasEntry(log, "PreReceive - Trame : ")) << log;
    }
}

TEST_F(PreReceiveLine, SilentLineIsPolledUntilTheTimeoutRunsOut) {
    ASSERT_NO_FATAL_FAILURE(openLine(0, 8));
    std::string data = "before";
    EXPECT_EQ(pre.PreReceive(&data, 500), -1);
    EXPECT_EQ(data, "before");
    std::string log = traceText();
    auto polls = EntriesStartingWith(log, "PreReceive :Elapsed time : ");
    // Each poll waits 120 ms of silence: a few polls, each started before the time-out.
    ASSERT_GE(polls.size(), 2u) << log;
    const std::regex piece("PreReceive :Elapsed time : (\\d+)  - Timeout 500");
    long previous = -1;
    for (const auto& p : polls) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(p, m, piece)) << p;
        long elapsed = std::stol(m[1]);
        EXPECT_GT(elapsed, previous) << log;
        EXPECT_LT(elapsed, 500) << log;
        previous = elapsed;
    }
    EXPECT_EQ(polls.front(), "PreReceive :Elapsed time : 0  - Timeout 500");
}

struct LateCase {
    const char* name;
    std::string early;  // written at once, then 250 ms of silence
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

const LateCase kLateCases[] = {
    {"SilenceFirst", ""}, {"BrokenHeaderFirst", "DLEDLEDLE"},  // dropped after 120 ms of silence
};

class PreReceiveLate : public LineFixture, public ::testing::TestWithParam<LateCase> {};

TEST_P(PreReceiveLate, FrameStartingInsideTheTimeoutIsReceived) {
    ASSERT_NO_FATAL_FAILURE(openLine(0, 1));
    const std::string early = GetParam().early;
    const int master = pty.master();
    std::thread terminal([master, early] {
        if (!early.empty()) peer::WriteAll(master, early);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        peer::WriteAll(master, "DLEDLEDLEDLEDLEIX0031" + kTen);
    });
    std::string data;
    EXPECT_EQ(pre.PreReceive(&data, 2000), 0);
    terminal.join();
    EXPECT_EQ(data, kTen);
}

INSTANTIATE_TEST_SUITE_P(Starts, PreReceiveLate, ::testing::ValuesIn(kLateCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
