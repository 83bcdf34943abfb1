// Writing frames, closing, and a line that is stuck or gone.
#include <sys/resource.h>

#include <string>

#include "tests/link/SerialFixture.h"
#include "tests/support/Sanitizers.h"

using serial_test::Clock;
using serial_test::Header;
using serial_test::MsSince;
using serial_test::SerialTest;

namespace {

using testing_support::kSanitized;

const std::string kFrame30 = Header("IX", "0030") + "F001ABCDE";

TEST_F(SerialTest, SendWritesTheWholeFrameAndTracesIt) {
    ASSERT_NO_FATAL_FAILURE(open());
    std::string frame = kFrame30;
    ASSERT_EQ(frame.size(), 30u);
    EXPECT_EQ(port->Send(frame), 30);
    EXPECT_EQ(peer::DrainLine(pty.master(), 50), kFrame30);
    EXPECT_EQ(entriesStartingWith("CRS232::Send"),
              std::vector<std::string>{"CRS232::Send - Trame : " + kFrame30});

    std::string empty;
    EXPECT_EQ(port->Send(empty), 0);
    EXPECT_EQ(entriesStartingWith("CRS232::Send").size(), 1u);
}

// A send keeps what was received and not read yet, the port's own buffer included: a frame
// that arrived while the register answered belongs to the operation under way.
TEST_F(SerialTest, SendKeepsPendingInput) {
    ASSERT_NO_FATAL_FAILURE(open());
    const std::string a = Header("IX", "0031") + "0123456789";
    const std::string b = Header("IX", "0031") + "abcdefghij";
    send(a + b);
    std::string frame;
    ASSERT_EQ(port->Receive(&frame), 0);
    ASSERT_EQ(frame, a);
    std::string out = kFrame30;
    EXPECT_EQ(port->Send(out), 30);
    EXPECT_EQ(port->Receive(&frame), 0);
    EXPECT_EQ(frame, b);
}

TEST_F(SerialTest, AfterClosePortStatusStaysThreeAndNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(port->ClosePort(), 0);
    EXPECT_EQ(port->GetStatus(), 3);
    std::string frame = kFrame30;
    EXPECT_EQ(port->Send(frame), 0);
    send(kFrame30);
    EXPECT_EQ(port->Receive(&frame), -10);
    EXPECT_EQ(port->ClosePort(), 0);
    EXPECT_EQ(entriesStartingWith("CRS232::CRS232 - ClosePort"),
              std::vector<std::string>{"CRS232::CRS232 - ClosePort success. Port Name : " +
                                       pty.slavePath()});
    EXPECT_TRUE(entriesStartingWith("CRS232::Send").empty());
}

// Nobody reads the line: the write gives up within twice the frame's wire time plus one
// second (here 0.6 s + 1 s at 1 Mbit/s), as a write that wrote nothing.
TEST_F(SerialTest, AWriteNobodyReadsGivesUpInBoundedTime) {
    ASSERT_NO_FATAL_FAILURE(open(1000000));
    std::string big(30000, 'x');  // more than the pseudo-terminal holds
    auto start = Clock::now();
    EXPECT_EQ(port->Send(big), 0);
    long ms = MsSince(start);
    EXPECT_GE(ms, 1000);
    // The bound is the library's; what the sanitizers add to tracing a 30 KB frame is not.
    EXPECT_LT(ms, kSanitized ? 7000 : 3500);
}

// The terminal side is gone: every receive reports the failure (-2) and still takes its 120 ms
// unit, asleep rather than spinning; the hang-up is traced once, and writes fail at once.
TEST_F(SerialTest, ADeadLineCostsNoCpu) {
    ASSERT_NO_FATAL_FAILURE(open());
    pty.closeMaster();

    struct rusage before {
    }, after{};
    getrusage(RUSAGE_SELF, &before);
    auto start = Clock::now();
    int calls = 0;
    while (MsSince(start) < 960) {
        auto one = Clock::now();
        EXPECT_EQ(port->Receive(nullptr), -2);
        long ms = MsSince(one);
        EXPECT_GE(ms, 100);
        EXPECT_LT(ms, 400);
        ++calls;
    }
    long wallUs = MsSince(start) * 1000;
    getrusage(RUSAGE_SELF, &after);
    auto us = [](const struct timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
    long cpuUs =
        us(after.ru_utime) - us(before.ru_utime) + us(after.ru_stime) - us(before.ru_stime);
    EXPECT_LT(cpuUs, wallUs / 5) << calls << " calls";
    EXPECT_LE(calls, 10);

    EXPECT_EQ(entriesStartingWith("CRS232::Receive - Ligne interrompue"),
              std::vector<std::string>{"CRS232::Receive - Ligne interrompue : " + pty.slavePath()});

    std::string frame = kFrame30;
    auto sendStart = Clock::now();
    EXPECT_EQ(port->Send(frame), 0);
    EXPECT_LT(MsSince(sendStart), 500);
}

}  // namespace
