// The whole dialogue against a fuzzed terminal: an operation runs through the public API while
// the line, fed from memory, answers each write of the cash register with whatever the input
// says: frames of any type and function, frames with lying lengths or cut short, raw bytes,
// pauses, silence, a line that goes away. Every run must end with a result item (or nothing, for
// an abort that went out), within a number of writes and a simulated time bounded by what the
// terminal sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/OperationCalls.h"
#include "fuzz/FuzzSupport.h"
#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "link/FrameFormat.h"
#include "message/CPostProcess.h"
#include "message/Operations.h"
#include "message/VeskaConsts.h"
#include "platform/MemoryLine.h"
#include "veska_api.h"

using fuzzing::Check;
using platform::MemoryLine;
using VESKA_ECR_INTERFACE::API_Interface;
using VESKA_ECR_INTERFACE::VESKAAPI;

namespace {

constexpr int kTimeoutMs = 1000;

// The operations the fuzzer drives, in the order the corpus's first byte picks them.
constexpr operations::Id kOperations[] = {
    operations::Id::Payment,        operations::Id::EchoTest, operations::Id::Abort,
    operations::Id::ManualEndOfDay, operations::Id::ETopUp,   operations::Id::TransactStatus,
    operations::Id::Void,           operations::Id::SignOff,
};

API_Interface* theApi();

// Events of the till during the run: an abort from inside a display callback, an operation
// started from inside a print callback (always refused with "106C").
bool g_abortInDisplay = false;
bool g_overlapInPrint = false;

int onDisplay(std::string*) {
    if (g_abortInDisplay) {
        std::string out = "unset";
        theApi()->Abort("", &out);
        Check(out.empty() || out == "000800041068", "abort while running <" + out + ">");
    }
    return 0;
}
int onPrint(std::string*) {
    if (g_overlapInPrint) {
        std::string r = "unset", d = "unset";
        theApi()->EchoTest("", &r, &d);
        Check(r == "00080004106C" && d.empty(), "overlapping call <" + r + "> <" + d + ">");
    }
    return 0;
}
int onInput(std::string, std::string* answer, std::string*) {
    *answer = "00220003abc";
    return 0;
}

API_Interface* theApi() {
    static API_Interface* api = [] {
        // Without the journal: a disk flush per run would slow the fuzzing to a crawl.
        fuzzing::WriteConfig(
            "[TIMEOUTS]\nACKTIMEOUT=1\nOPRTIMEOUT=1\nTRNSTIMEOUT=1\nENDDAYTIMEOUT=1\n"
            "CALLBACKTIMEOUT=1\nETOPUPTIMEOUT=1\n[NETWORK]\nSupport=RS232\n"
            "[RS232]\ndevicePort1=MEMORY\n[PARAM]\nTRCMODE=255\n[JOURNAL]\nEnabled=0\n");
        API_Interface* a = VESKA_ECR_INTERFACE::newAPI(1);
        a->setDisplayFunction(onDisplay);
        a->setPrintFunction(onPrint);
        a->setECRInputFunction(onInput);
        return a;
    }();
    return api;
}

template <size_t N>
std::string pick(FuzzedDataProvider& in, const char* const (&choices)[N], size_t width) {
    size_t i = in.ConsumeIntegralInRange<size_t>(0, N);
    return i < N ? std::string(choices[i]) : in.ConsumeBytesAsString(width);
}

// One piece of what the terminal sends. Every value is taken in its own statement: the order in
// which the input is read must not depend on the compiler.
// final receives the container of an intact final response.
std::string piece(FuzzedDataProvider& in, const std::string& fct, bool crc,
                  std::string* final = nullptr) {
    static const char* const kTypes[] = {"IX", "AK", "NK", "OT"};
    static const char* const kHeaders[] = {"FFF", "FF1", "FF2", "F01"};
    const char* const functions[] = {fct.c_str(), "F004", "F005", "F006", "F016", "F007", "F009"};
    const int kind = in.ConsumeIntegralInRange(0, 4);
    if (kind == 0) return in.ConsumeRandomLengthString(300);
    if (kind == 3) {  // a final response
        const std::string code = in.ConsumeBytesAsString(4);
        const std::string rest = in.ConsumeRandomLengthString(100);
        const std::string header = pick(in, kHeaders, 3);
        const std::string dc = "000B0004" + code + rest;
        if (final != nullptr && code.size() == 4 && header.size() == 3 &&
            dc.find('\0') == std::string::npos && header.find('\0') == std::string::npos)
            *final = dc;
        return frame::Build("IX", header + fct + dc, crc);
    }
    const std::string type = pick(in, kTypes, 2);
    const std::string header = pick(in, kHeaders, 3);
    if (kind == 2) {  // a length field that lies
        const std::string dc = in.ConsumeRandomLengthString(200);
        const std::string length = in.ConsumeBytesAsString(4);
        std::string f = frame::Build(type, header + fct + dc, crc);
        return f.replace(17, length.size(), length);
    }
    const std::string function = pick(in, functions, 4);
    const std::string dc = in.ConsumeRandomLengthString(200);
    std::string f = frame::Build(type, header + function + dc, crc);
    if (kind == 4) f.resize(in.ConsumeIntegralInRange<size_t>(0, f.size()));  // cut short
    return f;
}

size_t markers(const std::string& bytes) {
    size_t n = 0;
    for (size_t at = bytes.find(VeskaConsts::Trames::DLE); at != std::string::npos;
         at = bytes.find(VeskaConsts::Trames::DLE, at + 1))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::EnterWorkspace(argc, argv);
    MemoryLine::UseSimulatedClock(true);
    theApi();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool ack = in.ConsumeBool();
    const bool crc = in.ConsumeBool();
    const bool hangUp = in.ConsumeBool();
    g_abortInDisplay = in.ConsumeBool();
    g_overlapInPrint = in.ConsumeBool();
    const operations::Operation& op = operations::Of(
        kOperations[in.ConsumeIntegralInRange<size_t>(0, std::size(kOperations) - 1)]);

    auto line = std::make_unique<MemoryLine>();
    MemoryLine* memory = line.get();
    size_t frames = 0, pieces = 0;
    // The container of the final response when the terminal answers the request with it, intact,
    // before anything else: the till must get exactly that response.
    std::string firstFinal;
    bool first = true;
    while (in.remaining_bytes() > 0) {
        std::vector<std::string> reply;
        for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
            reply.push_back(piece(in, op.fct, crc, first && reply.empty() ? &firstFinal : nullptr));
            frames += markers(reply.back());
            ++pieces;
        }
        first = false;
        memory->reply(std::move(reply));
    }
    memory->hangUpWhenDrained(hangUp);

    g_postProcess->ReleasePort();
    auto* port = new CRS232(std::move(line), "MEMORY");
    port->ackFlag = ack ? 1 : 0;
    port->crcFlag = crc ? 1 : 0;
    g_postProcess->preProcess->port = port;
    g_postProcess->setTimeouts(-1, -1, -1, -1);
    g_postProcess->fctRef.clear();

    std::string result = "unset", response = "unset";
    const uint32_t start = MemoryLine::SimulatedNow();
    operations::CallOperation(static_cast<VESKAAPI&>(*theApi()), op, "00040004 100", &result,
                              &response);
    const uint32_t took = MemoryLine::SimulatedNow() - start;
    // Reproducing an input: VESKA_FUZZ_SHOW=1 fuzz_dialogue FILE tells what the run did.
    static const bool show = getenv("VESKA_FUZZ_SHOW") != nullptr;
    if (show)
        fprintf(stderr, "%s ack=%d crc=%d: result <%s> response <%s>, %zu writes, %u ms\n%s\n",
                op.fct, ack, crc, result.c_str(), response.c_str(), memory->writes(), took,
                memory->written().c_str());

    if (op.outputs == operations::Outputs::ResultOnly) {
        Check(result.empty() || fuzzing::IsResultItem(result), "abort result <" + result + ">");
    } else if (op.outputs != operations::Outputs::ResponseOnly) {
        Check(fuzzing::IsResultItem(result), "result <" + result + ">");
    }
    if (response != "unset" && !response.empty() && result != "unset") {
        std::string code = g_postProcess->getTagValue(&result, "0008");
        std::string terminal = g_postProcess->getTagValue(&response, "000B");
        Check(terminal.empty() ? code == "1068" : code == terminal,
              "result " + code + " does not match the response");
    }
    const std::string fctOp = op.fct;
    if (!firstFinal.empty() && fctOp != VeskaConsts::FunctionIDs::Abort) {
        Check(response == firstFinal,
              "the final response <" + firstFinal + "> became <" + response + ">");
        if (fctOp != VeskaConsts::FunctionIDs::SignOff)
            Check(result == "00080004" + firstFinal.substr(8, 4), "result <" + result + ">");
    }
    // A line that went down: the next operation fails at once, without writing.
    if (port->LineDown()) {
        const size_t writes = memory->writes();
        std::string r, d;
        theApi()->EchoTest("", &r, &d);
        Check(r == "000800041068" && memory->writes() == writes,
              "after a hang-up <" + r + "> with " + std::to_string(memory->writes() - writes) +
                  " writes");
    }
    const size_t budget = frames + 1;
    Check(memory->writes() <= 8 * budget,
          std::to_string(memory->writes()) + " writes for " + std::to_string(frames) + " frames");
    Check(took <= (memory->writes() + pieces + 1) * (kTimeoutMs + 6 * CRS232::kReadTimeoutMs),
          "the operation took " + std::to_string(took) + " simulated ms");
    return 0;
}
