// The COM line under Wine, against a Linux peer on a pseudo-terminal that the run maps to the
// port (tests/windows/com-set.py): open and settings, the exclusive open, the read time-out, what
// is there taken at once, a write from another thread while a read waits, the purge, a write
// nobody reads, and a hang-up followed by a reopen. The peer echoes what it gets and obeys the
// lines that start with '!'.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/LineFactory.h"
#include "platform/win32/ComLine.h"

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string portPath() {
    const char* port = std::getenv("VESKA_TEST_COM_PORT");
    return std::string("\\\\.\\") + (port != nullptr ? port : "COM5");
}

std::unique_ptr<platform::SerialLine> open(const platform::LineSettings& settings = {}) {
    platform::OpenedLine opened = platform::OpenLine(platform::DevicePath{portPath()}, settings);
    EXPECT_EQ(opened.failedStep, platform::OpenStep::None) << "error " << opened.error;
    return std::move(opened.line);
}

// Reads until want bytes came or the time ran out.
std::string readFor(platform::SerialLine& line, size_t want, int ms) {
    std::string got;
    const auto start = Clock::now();
    char buf[256];
    while (got.size() < want && msSince(start) < ms) {
        const long n = line.read(buf, sizeof buf, 100);
        if (n < 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

void say(platform::SerialLine& line, const std::string& text) {
    ASSERT_EQ(line.write(text.data(), text.size(), 1000), static_cast<long>(text.size()));
}

class ComLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        line = open();
        ASSERT_TRUE(line);
    }
    std::unique_ptr<platform::SerialLine> line;
};

TEST(ComLineOpen, OpensRawWithTheSettingsAsked) {
    struct Row {
        platform::LineSettings settings;
        const char* seen;  // as the peer reads the pseudo-terminal's settings
    };
    // A pseudo-terminal keeps eight bits and no parity whatever it is told (see below).
    const Row rows[] = {
        {{9600, 8, platform::Parity::None, 1}, "9600 8N1 raw"},
        {{57600, 8, platform::Parity::None, 2}, "57600 8N2 raw"},
        {{115200, 8, platform::Parity::None, 1}, "115200 8N1 raw"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seen);
        auto line = open(row.settings);
        ASSERT_TRUE(line);
        say(*line, "!SETTINGS\n");
        const std::string want = std::string(row.seen) + "\n";
        EXPECT_EQ(readFor(*line, want.size(), 2000), want);
    }
}

// The settings are read back: a driver that takes a state and keeps parts of its own (a
// pseudo-terminal's eight bits, no parity) fails the open at that step, as on Linux.
TEST(ComLineOpen, SettingsTheLineDoesNotKeepFailTheOpen) {
    platform::OpenedLine opened =
        platform::OpenLine(platform::DevicePath{portPath()}, {19200, 7, platform::Parity::Even, 1});
    EXPECT_EQ(opened.failedStep, platform::OpenStep::WriteSettings);
    EXPECT_FALSE(opened.line);
    // The port is free again.
    EXPECT_TRUE(open());
}

TEST(ComLineOpen, ASecondOpenIsRefusedWhileTheFirstHoldsThePort) {
    auto first = open();
    ASSERT_TRUE(first);
    platform::ComLine second;
    EXPECT_FALSE(second.openDevice(portPath()));
    EXPECT_EQ(second.lastError(), 5) << "ERROR_ACCESS_DENIED, as Windows says it of a port in use";
    // In any case of its name.
    std::string lower = portPath();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(second.openDevice(lower));
    // And by its plain name, which a configuration on Windows may give.
    EXPECT_FALSE(second.openDevice(portPath().substr(4)));
    first->close();
    EXPECT_TRUE(second.openDevice(portPath()));
}

TEST(ComLineOpen, APortThatLeadsNowhereIsNotOpened) {
    platform::OpenedLine opened =
        platform::OpenLine(platform::DevicePath{"\\\\.\\COM8"}, platform::LineSettings{});
    EXPECT_EQ(opened.failedStep, platform::OpenStep::Open);
    EXPECT_NE(opened.error, 0);
}

TEST_F(ComLineTest, ReadWaitsAtMostItsTimeOutAndTakesWhatIsThere) {
    char buf[16];
    auto start = Clock::now();
    EXPECT_EQ(line->read(buf, sizeof buf, 300), 0);
    long ms = msSince(start);
    EXPECT_GE(ms, 290);
    EXPECT_LT(ms, 800);

    say(*line, "!SEND abcdef\n");
    start = Clock::now();
    std::string got = readFor(*line, 6, 2000);
    EXPECT_EQ(got, "abcdef");
    EXPECT_LT(msSince(start), 1000);
}

TEST_F(ComLineTest, WhatIsWrittenComesBackThroughThePeer) {
    const std::string sent = "DLEDLEDLEDLEDLEIX0031" + std::string(300, 'x');
    say(*line, sent);
    EXPECT_EQ(readFor(*line, sent.size(), 3000), sent);
}

// An abort is written by another thread while the operation's read waits: it goes out at once,
// and the answer ends the wait.
TEST_F(ComLineTest, AWriteFromAnotherThreadGoesOutWhileAReadWaits) {
    std::string got;
    long waited = 0;
    std::thread reader([&] {
        char buf[64];
        const auto start = Clock::now();
        const long n = line->read(buf, sizeof buf, 5000);
        waited = msSince(start);
        if (n > 0) got.assign(buf, static_cast<size_t>(n));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    say(*line, "ABORT");
    reader.join();
    EXPECT_EQ(got.substr(0, 1), "A");
    EXPECT_LT(waited, 3000) << "the read ended with the answer, not its time-out";
    got += readFor(*line, 5 - got.size(), 2000);
    EXPECT_EQ(got, "ABORT");
}

TEST_F(ComLineTest, PurgeDropsPendingInput) {
    say(*line, "!SEND stale\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    line->purge();
    char buf[16];
    EXPECT_EQ(line->read(buf, sizeof buf, 100), 0);
}

TEST_F(ComLineTest, AWriteNobodyReadsStopsAtItsTimeOut) {
    say(*line, "!DEAF 1000\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string big(1000000, 'x');
    auto start = Clock::now();
    long n = line->write(big.data(), big.size(), 300);
    long ms = msSince(start);
    EXPECT_LT(n, static_cast<long>(big.size()));
    EXPECT_GE(ms, 290);
    EXPECT_LT(ms, 900);
    // Once the peer reads again (and drops what came while it did not), the line carries on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    line->purge();
    say(*line, "ping");
    EXPECT_EQ(readFor(*line, 4, 2000), "ping");
}

// The peer hangs up: a read says so (-1) once its wait is over, the next open of the port finds
// the peer's new line.
TEST_F(ComLineTest, AHangUpIsSeenAndTheReopenedPortWorks) {
    say(*line, "!HANGUP\n");
    char buf[16];
    long r = 0;
    const auto start = Clock::now();
    while (msSince(start) < 3000 && (r = line->read(buf, sizeof buf, 200)) >= 0) {
    }
    ASSERT_EQ(r, -1) << "the hang-up was never seen";
    auto* com = dynamic_cast<platform::ComLine*>(line.get());
    ASSERT_NE(com, nullptr);
    EXPECT_TRUE(com->hungUp());
    const auto again = Clock::now();
    EXPECT_EQ(line->read(buf, sizeof buf, 200), -1);
    EXPECT_GE(msSince(again), 190) << "a gone line takes the whole wait";
    line->close();

    std::unique_ptr<platform::SerialLine> reopened;
    for (int i = 0; i < 30 && !reopened; ++i) {
        platform::OpenedLine opened =
            platform::OpenLine(platform::DevicePath{portPath()}, platform::LineSettings{});
        if (opened.failedStep == platform::OpenStep::None) {
            reopened = std::move(opened.line);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_TRUE(reopened) << "the port did not come back";
    say(*reopened, "again");
    EXPECT_EQ(readFor(*reopened, 5, 2000), "again");
}

}  // namespace
