// The line fed from memory that the fuzz targets use: the link layer reads it as it reads a real
// line, its silences take simulated time only, and replies wait for the writes they answer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"
#include "platform/Clock.h"
#include "platform/MemoryLine.h"
#include "tests/support/Workspace.h"

using platform::MemoryLine;
using VeskaConsts::Responses;

namespace {

class MemoryLineTest : public ::testing::Test {
  protected:
    void SetUp() override { MemoryLine::UseSimulatedClock(true); }
    void TearDown() override {
        pre.port = nullptr;
        MemoryLine::UseSimulatedClock(false);
    }

    MemoryLine& connect() {
        auto line = std::make_unique<MemoryLine>();
        MemoryLine* raw = line.get();
        port = std::make_unique<CRS232>(std::move(line), "MEMORY");
        pre.port = port.get();
        return *raw;
    }

    testing_support::Workspace ws;
    std::unique_ptr<CRS232> port;
    CPreProcess pre;
};

const std::string kFinal = frame::Build("IX", "FFFF003000B00040000", false);

TEST_F(MemoryLineTest, SilenceRunsOutTheTimeOutWithoutWaiting) {
    connect();
    std::string data = "kept";
    const uint32_t simulatedStart = platform::TickCount();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pre.PreReceive(&data, 30000), Responses::TIMEOUT);
    const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    const uint32_t simulatedMs = platform::TickCount() - simulatedStart;
    EXPECT_GE(simulatedMs, 30000u);
    EXPECT_LT(simulatedMs, 30000u + CRS232::kReadTimeoutMs * 2);
    EXPECT_LT(wallMs, 2000);
    EXPECT_EQ(data, "kept");
}

// The terminal begins a frame, stops twice, and sends the frame anew: the frame is read from its
// new start marker.
TEST_F(MemoryLineTest, AFrameBegunAnewAfterAPauseIsRead) {
    MemoryLine& line = connect();
    line.arrive(kFinal.substr(0, 10));
    line.arrive(kFinal.substr(10, 9));  // too short for a header of its own
    line.arrive(kFinal);
    std::string data;
    EXPECT_EQ(pre.PreReceive(&data, 1000), Responses::OK);
    EXPECT_EQ(data, "FFFF003000B00040000");
    EXPECT_TRUE(line.drained());
}

TEST_F(MemoryLineTest, RepliesArriveAfterTheWritesTheyAnswer) {
    MemoryLine& line = connect();
    line.reply({frame::Build("AK", "FF1F003", false)});
    line.reply({kFinal});
    std::string data;
    EXPECT_EQ(pre.PreReceive(&data, 500), Responses::TIMEOUT);
    pre.PreSend("FF1F003", "IX");
    EXPECT_EQ(pre.PreReceive(&data, 500), Responses::ACK);
    EXPECT_EQ(pre.PreReceive(&data, 500), Responses::TIMEOUT);
    pre.PreSend("FF1F003", "AK");
    EXPECT_EQ(pre.PreReceive(&data, 500), Responses::OK);
    EXPECT_EQ(line.writes(), 2u);
    EXPECT_EQ(line.written(),
              frame::Build("IX", "FF1F003", false) + frame::Build("AK", "FF1F003", false));
}

TEST_F(MemoryLineTest, PurgeDropsWhatHasArrivedOnly) {
    MemoryLine& line = connect();
    line.arrive("garbage that has arrived");
    line.arrive(kFinal);  // after a pause: not there yet
    port->Purge();
    std::string data;
    EXPECT_EQ(pre.PreReceive(&data, 1000), Responses::OK);
    EXPECT_EQ(data, "FFFF003000B00040000");
}

// A line that has gone ends the wait at once, after one read unit, instead of its time-out.
TEST_F(MemoryLineTest, AGoneLineEndsTheWaitAtOnce) {
    MemoryLine& line = connect();
    line.arrive(kFinal);
    line.hangUpWhenDrained(true);
    std::string data;
    EXPECT_EQ(pre.PreReceive(&data, 1000), Responses::OK);
    const uint32_t start = platform::TickCount();
    EXPECT_EQ(pre.PreReceive(&data, 30000), Responses::FAILURE);
    EXPECT_LE(platform::TickCount() - start, static_cast<uint32_t>(2 * CRS232::kReadTimeoutMs));
    EXPECT_TRUE(port->LineDown());
    EXPECT_EQ(pre.PreReceive(&data, 30000), Responses::FAILURE);
    EXPECT_EQ(line.silentReads(), 1u);
}

}  // namespace
