// The frame receiver on arbitrary bytes: the serial port and the frame layer read a line fed
// from memory, with pauses where the input says, until it is drained. Every wait must end, every
// result must be one the frame layer defines, and the simulated time a receive takes must stay
// within its time-out and the link layer's units of silence.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"
#include "platform/MemoryLine.h"
#include "tracing/CTracing.h"

using fuzzing::Check;
using platform::MemoryLine;
using VeskaConsts::Responses;

namespace {

bool isFrameResult(int r) {
    switch (r) {
        case Responses::OK:
        case Responses::TIMEOUT:
        case Responses::FAILURE:
        case Responses::EOT:
        case Responses::ACK:
        case Responses::NAK:
        case Responses::CRC_ERROR:
        case Responses::FORMAT_ERROR:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::EnterWorkspace(argc, argv);
    MemoryLine::UseSimulatedClock(true);
    g_tracer->SetTraceMode(255);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool crc = in.ConsumeBool();
    const int timeout = in.ConsumeIntegralInRange<int>(-10, 3000);
    auto line = std::make_unique<MemoryLine>();
    MemoryLine* memory = line.get();
    size_t pieces = 0;
    while (in.remaining_bytes() > 0) {
        memory->arrive(in.ConsumeRandomLengthString(4 * frame::kMaxLength));
        ++pieces;
    }

    CRS232 port(std::move(line), "MEMORY");
    port.crcFlag = crc ? 1 : 0;
    CPreProcess pre;
    pre.port = &port;
    // Every call but the last takes at least one byte or one pause off the line.
    const size_t maxCalls = size + pieces + 2;
    // A receive polls while its time-out has not run out; the last poll may read a body with up
    // to four silent reads and the silence that ends a drain.
    const int64_t maxMs = (timeout > 0 ? timeout : 0) + 6 * CRS232::kReadTimeoutMs;
    for (size_t calls = 1;; ++calls) {
        const std::string before = "not a frame";
        std::string got = before;
        const uint32_t start = MemoryLine::SimulatedNow();
        const int r = pre.PreReceive(&got, timeout);
        const int64_t took = static_cast<uint32_t>(MemoryLine::SimulatedNow() - start);
        Check(isFrameResult(r), "PreReceive result " + std::to_string(r));
        Check(took <= maxMs, "a receive took " + std::to_string(took) + " ms");
        if (r == Responses::OK)
            Check(got.size() <= static_cast<size_t>(frame::kMaxData), "message too long");
        if (r == Responses::TIMEOUT || r == Responses::FORMAT_ERROR)
            Check(got == before, "data replaced without a frame");
        if (r == Responses::TIMEOUT && memory->drained()) break;
        Check(calls < maxCalls, "the receiver does not drain the line");
    }
    pre.port = nullptr;
    return 0;
}
