// Reading one frame: the 120 ms unit of silence, the header, the marker and length checks, the
// body waited for until the wait runs out, and the trailer.
#include <string>
#include <thread>

#include "tests/link/SerialFixture.h"

using serial_test::Clock;
using serial_test::Header;
using serial_test::MsSince;
using serial_test::SerialTest;

namespace {

const std::string kTen = "0123456789";
const std::string kFrame = Header("IX", "0031") + kTen;

TEST_F(SerialTest, ASilentLineAnswersMinusTenAfterOneUnit) {
    ASSERT_NO_FATAL_FAILURE(open());
    const std::string waiting = "CRS232::Receive - Attente message " + pty.slavePath();
    for (int call = 0; call < 2; ++call) {
        std::string frame = "before";
        auto start = Clock::now();
        EXPECT_EQ(port->Receive(&frame), -10);
        long ms = MsSince(start);
        EXPECT_GE(ms, 110);
        EXPECT_LT(ms, 400);
        EXPECT_EQ(frame, "before");
    }
    // Said once in the life of a port object.
    EXPECT_EQ(entriesStartingWith("CRS232::Receive - Attente"), std::vector<std::string>{waiting});
    port.reset();
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(port->Receive(nullptr), -10);
    EXPECT_EQ(entriesStartingWith("CRS232::Receive - Attente").size(), 2u);
}

// While the line stays silent the receive lock is free: another thread of the port (an
// abort's answer) is not kept waiting for the whole unit of silence.
TEST_F(SerialTest, ASilentWaitLeavesTheReceiveLockFree) {
    ASSERT_NO_FATAL_FAILURE(open());
    platform::NamedMutex lock(platform::NamedMutex::ForDevice("ReceiveMutex", pty.slavePath()));
    std::thread waiting([this] { EXPECT_EQ(port->Receive(nullptr), -10); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Well before the 120 ms of silence are over.
    const bool got = lock.lockFor(40);
    if (got) lock.unlock();
    waiting.join();
    EXPECT_TRUE(got);
    // And a frame that arrives is still read whole.
    send(kFrame);
    std::string frame;
    EXPECT_EQ(port->Receive(&frame), 0);
    EXPECT_EQ(frame, kFrame);
}

TEST_F(SerialTest, AFrameIsTracedHeaderThenBody) {
    ASSERT_NO_FATAL_FAILURE(open());
    send(kFrame);
    std::string frame;
    EXPECT_EQ(port->Receive(&frame), 0);
    EXPECT_EQ(frame, kFrame);
    EXPECT_EQ(entriesStartingWith("CRS232::Receive"),
              (std::vector<std::string>{"CRS232::Receive - Header : " + kFrame.substr(0, 21),
                                        "CRS232::Receive - Trame : " + kTen}));
}

// A header begun and cut off by the end of the wait is dropped, and the next call starts
// afresh; a header begun again after a pause is read from its new start.
TEST_F(SerialTest, AHeaderCutOffByTheEndOfTheWaitIsDropped) {
    ASSERT_NO_FATAL_FAILURE(open());
    send("DLEDLEDLED");
    std::string frame = "before";
    auto start = Clock::now();
    EXPECT_EQ(port->ReceiveWithin(&frame, 1000, 200), -10);
    EXPECT_LT(MsSince(start), 600);
    EXPECT_EQ(frame, "before");
    send(kFrame);
    EXPECT_EQ(port->Receive(&frame), 0);
    EXPECT_EQ(frame, kFrame);

    send(kFrame.substr(0, 19));
    std::thread terminal([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        send(kFrame);
    });
    EXPECT_EQ(port->Receive(&frame), 0);
    terminal.join();
    EXPECT_EQ(frame, kFrame);
}

TEST_F(SerialTest, AHeaderWithAShortPauseStillCompletes) {
    ASSERT_NO_FATAL_FAILURE(open());
    std::thread terminal([this] {
        send(kFrame.substr(0, 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        send(kFrame.substr(10));
    });
    std::string frame;
    EXPECT_EQ(port->Receive(&frame), 0);
    terminal.join();
    EXPECT_EQ(frame, kFrame);
}

struct FrameCase {
    const char* name;
    short crc;
    std::string wire;
    int result;
    std::string frame;  // afterwards; "before" when untouched
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialFrames : public SerialTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SerialFrames, ReceiveReadsOneFrame) {
    const FrameCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(open(115200, c.crc));
    send(c.wire);
    std::string frame = "before";
    EXPECT_EQ(port->Receive(&frame), c.result);
    EXPECT_EQ(frame, c.frame);
    if (c.result == 4444) {
        EXPECT_EQ(entriesStartingWith("CRS232::Receive - Format"),
                  std::vector<std::string>{"CRS232::Receive - Format de donnees incorrecte."});
        // What followed the bad header was drained: the next frame arrives alone.
        send(kFrame);
        EXPECT_EQ(port->Receive(&frame), 0);
        EXPECT_EQ(frame, kFrame);
    }
}

const std::string kJunk(50, '#');
const std::string k2029(2029, 'x');

INSTANTIATE_TEST_SUITE_P(
    Frames, SerialFrames,
    ::testing::Values(
        FrameCase{"Whole", 0, kFrame, 0, kFrame},
        FrameCase{"HeaderOnly", 0, Header("OT", "0021"), 0, Header("OT", "0021")},
        FrameCase{"HeaderOnlyWithTrailer", 1, Header("OT", "0021") + "87C0", 0,
                  Header("OT", "0021") + "87C0"},
        FrameCase{"Longest", 0, Header("IX", "2050") + k2029, 0, Header("IX", "2050") + k2029},
        FrameCase{"LongestWithTrailer", 1, Header("IX", "2050") + k2029 + "ABCD", 0,
                  Header("IX", "2050") + k2029 + "ABCD"},
        FrameCase{"TooLong", 0, Header("IX", "2051") + k2029 + "x", -5, Header("IX", "2051")},
        FrameCase{"BadMarkerFirst", 0, "XLEDLEDLEDLEDLEIX0031" + kTen + kJunk, 4444,
                  "XLEDLEDLEDLEDLEIX0031"},
        FrameCase{"BadMarkerMiddle", 0, "DLEDLEDXEDLEDLEIX0031" + kTen + kJunk, 4444,
                  "DLEDLEDXEDLEDLEIX0031"},
        FrameCase{"BadMarkerLast", 0, "DLEDLEDLEDLEDLXIX0031" + kTen + kJunk, 4444,
                  "DLEDLEDLEDLEDLXIX0031"},
        FrameCase{"LowerCaseMarker", 0, "dledledledledleIX0031" + kTen, 4444,
                  "dledledledledleIX0031"},
        // Every byte as it came, NUL included.
        FrameCase{"NulInTheData", 0,
                  Header("IX", "0031") + std::string("01234\0"
                                                     "6789",
                                                     10),
                  0,
                  Header("IX", "0031") + std::string("01234\0"
                                                     "6789",
                                                     10)},
        // A length field that is no length counts the header alone.
        FrameCase{"LengthNotANumber", 0, Header("IX", "abcd"), 0, Header("IX", "abcd")},
        FrameCase{"NegativeLength", 0, Header("IX", "-100"), 0, Header("IX", "-100")}),
    [](const ::testing::TestParamInfo<FrameCase>& test) { return std::string(test.param.name); });

// After a bad header the port reads on until the line falls silent, so that the rest of the
// bad frame cannot pass for the start of the next one.
TEST_F(SerialTest, ABadHeaderIsDrainedUntilTheLineFallsSilent) {
    ASSERT_NO_FATAL_FAILURE(open());
    std::thread terminal([this] {
        send("XLEDLEDLEDLEDLEIX0031");
        if (!waitForTrace("Receive - Format de donnees incorrecte.")) return;
        for (int i = 0; i < 3; ++i) {
            send(std::string(20, '#'));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    EXPECT_EQ(port->Receive(nullptr), 4444);
    terminal.join();
    send(kFrame);
    std::string frame;
    EXPECT_EQ(port->Receive(&frame), 0);
    EXPECT_EQ(frame, kFrame);
}

TEST_F(SerialTest, TheLengthLimitIsTraced) {
    ASSERT_NO_FATAL_FAILURE(open());
    send(Header("IX", "2051"));
    EXPECT_EQ(port->Receive(nullptr), -5);
    EXPECT_EQ(
        entriesStartingWith("CRS232::Receive - Dep"),
        std::vector<std::string>{
            "CRS232::Receive - Depassement de la longueur de donnees maximale. Longueur : 2051"});
}

TEST_F(SerialTest, AHeaderOnlyFrameLeavesTheNextFrameOnTheLine) {
    ASSERT_NO_FATAL_FAILURE(open());
    send(Header("OT", "0021") + kFrame);
    std::string frame;
    EXPECT_EQ(port->Receive(&frame), 0);
    EXPECT_EQ(frame, Header("OT", "0021"));
    EXPECT_EQ(port->Receive(&frame), 0);
    EXPECT_EQ(frame, kFrame);
}

// The terminal sends the body in pieces, each after the port has traced one more silent read:
// every unit of silence is traced, and the body is waited for as long as the wait lasts; only
// its end cuts the frame.
TEST_F(SerialTest, ABodyIsWaitedForUntilTheWaitRunsOut) {
    const std::string pieces[] = {kFrame.substr(0, 23), "23", "45", "67", "89"};
    for (bool last : {true, false}) {
        SCOPED_TRACE(last ? "the body completes" : "the body stops");
        ws.removeTrace();
        ASSERT_NO_FATAL_FAILURE(open());
        std::thread terminal([&] {
            send(pieces[0]);
            for (int k = 1; k <= 4; ++k) {
                if (!waitForTrace("Receive - Erreur de lecture : " + std::to_string(k))) return;
                if (k < 4 || last) send(pieces[k]);
            }
        });
        std::string frame;
        const auto start = Clock::now();
        int result = port->ReceiveWithin(&frame, 1000, 1500);
        const long ms = MsSince(start);
        terminal.join();
        auto failures = entriesStartingWith("CRS232::Receive - Erreur de lecture : ");
        auto givenUp = entriesStartingWith("CRS232::Receive - Impossible");
        if (last) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(frame, kFrame);
            EXPECT_EQ(failures.size(), 4u);
            EXPECT_TRUE(givenUp.empty());
        } else {
            EXPECT_EQ(result, -10);
            EXPECT_EQ(frame, kFrame.substr(0, 21));
            EXPECT_GE(ms, 1500);
            EXPECT_GT(failures.size(), 4u);
            EXPECT_EQ(givenUp, std::vector<std::string>{
                                   "CRS232::Receive - Impossible de lire le packet : 29"});
        }
        port.reset();
    }
}

}  // namespace
