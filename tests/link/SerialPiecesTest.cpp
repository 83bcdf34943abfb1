// A frame whose bytes reach the port in two reads, cut at every position of the header (and
// once in the body), with and without noise before it: the frame comes through whole, what was
// skipped is counted, and the trace is the same as for a frame that arrives at once. The port
// reads a real pty; the second piece is written only once the port has read the first, so the
// cut is where the case says or earlier, never later.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/CRS232.h"
#include "platform/LineFactory.h"
#include "platform/SerialLine.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/Pty.h"
#include "tracing/CTracing.h"

namespace {

const std::string kHeader = "DLEDLEDLEDLEDLEIX0031";
const std::string kBody = "0123456789";
const std::string kFrame = kHeader + kBody;

// The pty's own line, telling the test when a read has brought bytes.
class ObservedLine : public platform::SerialLine {
  public:
    explicit ObservedLine(std::unique_ptr<platform::SerialLine> line) : line_(std::move(line)) {}

    bool isOpen() const override { return line_->isOpen(); }
    long read(char* buf, size_t max, int timeoutMs) override {
        long n = line_->read(buf, max, timeoutMs);
        if (n > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            sizes_.push_back(n);
            changed_.notify_all();
        }
        return n;
    }
    bool waitReadable(int timeoutMs) override { return line_->waitReadable(timeoutMs); }
    long write(const char* buf, size_t len, int timeoutMs) override {
        return line_->write(buf, len, timeoutMs);
    }
    void purge() override { line_->purge(); }
    void close() override { line_->close(); }
    int lastError() const override { return line_->lastError(); }
    long handleValue() const override { return line_->handleValue(); }

    // False when no read brought bytes within two seconds.
    bool waitForFirstRead() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(2), [this] { return !sizes_.empty(); });
    }
    std::vector<long> sizes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_;
    }

  private:
    std::unique_ptr<platform::SerialLine> line_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<long> sizes_;
};

struct Noise {
    const char* name;
    std::string bytes;
    size_t skipped;  // bytes before the marker the port finds
};

void PrintTo(const Noise& n, std::ostream* os) {
    *os << n.name;
}

const Noise kNoises[] = {
    {"None", "", 0},
    {"OneByte", "#", 1},
    {"TenBytes", std::string(10, '#'), 10},
    {"PartialMarker", "DLEDLE", 6},
    {"PartialMarkerAndType", "DLEDLEDLEDLEDL", 14},
    {"NoiseThenPartialMarker", "xyzDLEDLED", 10},
    // A marker that seems to start too early: the port keeps the last five "DLE".
    {"OneMarkerMore", "DLEDLEDLEDLEDLEDLE", 18},
};

class PieceReceive : public ::testing::Test {
  protected:
    // Receives wire cut after `cut` bytes; the result, the frame and the sizes of the reads.
    int receive(const std::string& wire, size_t cut, std::string* frame, std::vector<long>* reads) {
        ws.removeTrace();
        platform::LineSettings settings;
        settings.rate = 115200;
        platform::OpenedLine opened =
            platform::OpenLine(platform::DevicePath{pty.slavePath()}, settings);
        EXPECT_TRUE(opened.line != nullptr);
        if (!opened.line) return 1;
        auto observed = std::make_unique<ObservedLine>(std::move(opened.line));
        ObservedLine* line = observed.get();
        CRS232 port(std::move(observed), pty.slavePath());
        g_tracer->SetTraceMode(255);
        std::thread terminal([&] {
            EXPECT_TRUE(peer::WriteAll(pty.master(), wire.substr(0, cut)));
            EXPECT_TRUE(line->waitForFirstRead());
            EXPECT_TRUE(peer::WriteAll(pty.master(), wire.substr(cut)));
        });
        const int result = port.Receive(frame);
        terminal.join();
        *reads = line->sizes();
        return result;
    }
    std::vector<std::string> receiveEntries() const {
        return testing_support::EntriesStartingWith(ws.traceText(), "CRS232::Receive");
    }

    testing_support::Workspace ws;
    peer::Pty pty;
};

class SerialPieces : public PieceReceive, public ::testing::WithParamInterface<Noise> {};

TEST_P(SerialPieces, AFrameCutAnywhereInItsHeaderComesThroughWhole) {
    ASSERT_TRUE(pty.ok());
    const Noise& noise = GetParam();
    const std::string wire = noise.bytes + kFrame;
    std::vector<std::string> expected = {"CRS232::Receive - Header : " + noise.bytes + kHeader};
    if (noise.skipped != 0) {
        expected.push_back("CRS232::Receive - Format de donnees incorrecte.");
        expected.push_back("CRS232::Receive - Octets ignores : " + std::to_string(noise.skipped));
    }
    expected.push_back("CRS232::Receive - Trame : " + kBody);

    std::vector<size_t> cuts;
    for (size_t cut = 1; cut <= noise.bytes.size() + kHeader.size(); ++cut) cuts.push_back(cut);
    cuts.push_back(wire.size() - 3);
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        std::string frame = "before";
        std::vector<long> reads;
        EXPECT_EQ(receive(wire, cut, &frame, &reads), 0);
        EXPECT_EQ(frame, kFrame);
        // The first read ended at the cut at the latest.
        ASSERT_GE(reads.size(), 2u);
        EXPECT_LE(static_cast<size_t>(reads[0]), cut);
        EXPECT_EQ(receiveEntries(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Noises, SerialPieces, ::testing::ValuesIn(kNoises),
                         [](const auto& test) { return std::string(test.param.name); });

// A header's worth of bytes without a marker, cut in two, and then silence: the port reports
// them as a frame without start marker (its first characters that are not NUL), as when they
// arrive at once.
TEST_F(PieceReceive, AHeaderWithoutMarkerCutInTwoIsAFormatError) {
    ASSERT_TRUE(pty.ok());
    const struct {
        std::string wire;
        std::string frame;
    } cases[] = {
        {"XLEDLEDLEDLEDLEIX0031", "XLEDLEDLEDLEDLEIX0031"},
        {std::string("X\0LEDLEDLEDLEDLEIX0031", 22), "XLEDLEDLEDLEDLEIX0031"},
        // Kept from the part of a marker before the NUL that breaks it.
        {std::string("DLE\0DLEDLEDLEDLEIX0031", 22), "DLEDLEDLEDLEDLEIX0031"},
    };
    for (const auto& c : cases) {
        for (size_t cut : {1, 4, 15, 20}) {
            SCOPED_TRACE(c.frame + " cut after " + std::to_string(cut) + " bytes");
            std::string frame = "before";
            std::vector<long> reads;
            EXPECT_EQ(receive(c.wire, cut, &frame, &reads), 4444);
            EXPECT_EQ(frame, c.frame);
            const auto entries = receiveEntries();
            ASSERT_GE(entries.size(), 2u);
            if (c.wire == c.frame) {
                EXPECT_EQ(entries[0], "CRS232::Receive - Header : " + c.wire);
            }
            EXPECT_EQ(entries[1], "CRS232::Receive - Format de donnees incorrecte.");
        }
    }
}

}  // namespace
