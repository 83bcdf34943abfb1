// The termios line on a real pseudo-terminal: exclusive open, the mode text, bounded reads and
// writes, purge, and a line whose other end has gone.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/TermiosLine.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/Pty.h"

using platform::TermiosLine;

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Every step of an open, as the serial port takes them.
bool openLine(TermiosLine& line, const std::string& path,
              const std::string& mode = "baud=9600 data=8 parity=n stop=1") {
    if (!line.openDevice(path) || !line.readSettings() || !line.applyMode(mode)) return false;
    line.raiseRts();  // a pty has no modem lines: this must not fail the open
    return line.writeSettings() && line.setTimeouts();
}

class TermiosLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(openLine(line, pty.slavePath()));
    }
    peer::Pty pty;
    TermiosLine line;
};

TEST_F(TermiosLineTest, OpensRawAtTheGivenRate) {
    struct termios t {};
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_lflag & ICANON, 0u);
    EXPECT_TRUE(line.isOpen());
    EXPECT_GE(line.handleValue(), 0);
}

TEST_F(TermiosLineTest, ASecondOpenIsRefusedWhileTheFirstHoldsIt) {
    TermiosLine second;
    EXPECT_FALSE(second.openDevice(pty.slavePath()));
    EXPECT_EQ(second.lastError(), EBUSY);
    EXPECT_FALSE(second.isOpen());
    line.close();
    EXPECT_TRUE(second.openDevice(pty.slavePath()));
}

TEST_F(TermiosLineTest, ModeTextsItCannotApplyAreRefused) {
    for (const char* mode : {"", "baud=0 data=8", "baud=fast", "baud=9600 data=9",
                             "baud=9600 parity=x", "baud=9600 stop=3", "baud=9600 speed=1",
                             "baud=9600 junk", "baud= data=8", "data=8 parity=n stop=1"}) {
        EXPECT_FALSE(line.applyMode(mode)) << '"' << mode << '"';
    }
    EXPECT_TRUE(line.applyMode("baud=19200 data=7 parity=e stop=2"));
}

TEST_F(TermiosLineTest, ReadWaitsAtMostItsTimeOutAndTakesWhatIsThere) {
    char buf[16];
    auto start = Clock::now();
    EXPECT_EQ(line.read(buf, sizeof buf, 50), 0);
    long ms = msSince(start);
    EXPECT_GE(ms, 45);
    EXPECT_LT(ms, 300);

    ASSERT_TRUE(peer::WriteAll(pty.master(), "abcdef"));
    start = Clock::now();
    ASSERT_EQ(line.read(buf, 4, 1000), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    ASSERT_EQ(line.read(buf, sizeof buf, 1000), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_LT(msSince(start), 500);
}

TEST_F(TermiosLineTest, PurgeDropsPendingInput) {
    ASSERT_TRUE(peer::WriteAll(pty.master(), "stale"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    line.purge();
    char buf[16];
    EXPECT_EQ(line.read(buf, sizeof buf, 50), 0);
}

TEST_F(TermiosLineTest, AWriteNobodyReadsStopsAtItsTimeOut) {
    std::string big(100000, 'x');
    auto start = Clock::now();
    long n = line.write(big.data(), big.size(), 100);
    long ms = msSince(start);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<long>(big.size()));
    EXPECT_GE(ms, 90);
    EXPECT_LT(ms, 1000);
}

// A gone line answers -1, and only once the wait is over, so a caller's loop cannot spin.
TEST_F(TermiosLineTest, AHungUpLineTakesTheWholeWait) {
    pty.closeMaster();
    char buf[16];
    for (int i = 0; i < 2; ++i) {
        auto start = Clock::now();
        EXPECT_EQ(line.read(buf, sizeof buf, 80), -1);
        EXPECT_GE(msSince(start), 75);
        EXPECT_TRUE(line.hungUp());
    }
    EXPECT_EQ(line.write("x", 1, 100), 0);
}

TEST_F(TermiosLineTest, AClosedLineNeitherReadsNorWritesNorSpins) {
    line.close();
    EXPECT_FALSE(line.isOpen());
    char buf[16];
    auto start = Clock::now();
    EXPECT_EQ(line.read(buf, sizeof buf, 50), -1);
    EXPECT_GE(msSince(start), 45);
    EXPECT_EQ(line.write("x", 1, 100), 0);
    line.purge();
    line.close();
}

// What was written always reaches the other end: a purge drops input only, and a close lets
// the output leave first. An acknowledgement written just before the next request's purge, or
// the last frame before the port closes, is never cut off.
TEST_F(TermiosLineTest, NeitherAPurgeNorACloseDropsWhatWasWritten) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "purge");
        if (!line.isOpen()) {
            ASSERT_TRUE(openLine(line, pty.slavePath()));
        }
        ASSERT_TRUE(peer::WriteAll(pty.master(), "stale"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string sent = "ACK" + std::string(300, 'x');
        ASSERT_EQ(line.write(sent.data(), sent.size(), 1000), static_cast<long>(sent.size()));
        if (close) {
            line.close();
        } else {
            line.purge();
        }
        std::string got;
        char buf[512];
        for (;;) {
            struct pollfd p {
                pty.master(), POLLIN, 0
            };
            if (poll(&p, 1, 200) != 1) break;
            ssize_t n = ::read(pty.master(), buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, sent);
        if (!close) {
            char in[16];
            EXPECT_EQ(line.read(in, sizeof in, 50), 0) << "the input was purged";
        }
    }
}

}  // namespace
