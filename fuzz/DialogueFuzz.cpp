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
#include "link/Checksum.h"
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

// One piece of what the terminal sends, and what the checks need to know of it.
struct Piece {
    std::string bytes;
    // A whole frame, built right, or noise that cannot start one: nothing of it can swallow the
    // frames that follow, and the register writes nothing for it but an acknowledgement.
    bool clean = false;
    bool final = false;  // a clean message of the operation's own function
    std::string dc;      // a final's container
    std::string type;    // a frame's type ("" for noise)
};

bool isTerminalRequest(const std::string& fct) {
    return fct == "F004" || fct == "F005" || fct == "F006" || fct == "F016";
}

// A frame of the given type and message, and how it reads.
Piece framed(const std::string& type, const std::string& message, const std::string& fct,
             bool crc) {
    Piece p;
    p.bytes = frame::Build(type, message, crc);
    p.type = type;
    p.clean = type.size() == 2;
    const std::string function = message.size() >= 7 ? message.substr(3, 4) : "";
    if (type == "IX" && isTerminalRequest(function)) p.clean = false;  // served: more writes
    p.final = p.clean && type == "IX" && function == fct;
    if (p.final) p.dc = message.substr(7);
    return p;
}

// Every value is taken in its own statement: the order in which the input is read must not
// depend on the compiler.
Piece piece(FuzzedDataProvider& in, const std::string& fct, bool crc) {
    static const char* const kTypes[] = {"IX", "AK", "NK", "OT"};
    static const char* const kHeaders[] = {"FFF", "FF1", "FF2", "F01"};
    const char* const functions[] = {fct.c_str(), "F004", "F005", "F006", "F016", "F007", "F009"};
    const int kind = in.ConsumeIntegralInRange(0, 4);
    if (kind == 0) {
        Piece p;
        p.bytes = in.ConsumeRandomLengthString(300);
        p.clean = p.bytes.find('D') == std::string::npos;
        return p;
    }
    if (kind == 3) {  // a final response
        const std::string code = in.ConsumeBytesAsString(4);
        const std::string rest = in.ConsumeRandomLengthString(100);
        const std::string header = pick(in, kHeaders, 3);
        return framed("IX", header + fct + "000B0004" + code + rest, fct, crc);
    }
    const std::string type = pick(in, kTypes, 2);
    const std::string header = pick(in, kHeaders, 3);
    if (kind == 2) {  // a length field that lies
        const std::string dc = in.ConsumeRandomLengthString(200);
        const std::string length = in.ConsumeBytesAsString(4);
        Piece p;
        p.bytes = frame::Build(type, header + fct + dc, crc);
        p.bytes.replace(17, length.size(), length);
        return p;
    }
    const std::string function = pick(in, functions, 4);
    const std::string dc = in.ConsumeRandomLengthString(200);
    Piece p = framed(type, header + function + dc, fct, crc);
    if (kind == 4) {  // cut short
        p.bytes.resize(in.ConsumeIntegralInRange<size_t>(0, p.bytes.size()));
        const std::string cut = std::move(p.bytes);
        p = Piece();
        p.bytes = cut;
    }
    return p;
}

// The container of every intact message of the function anywhere in what the terminal sent,
// read as the port reads a header (a length field as four digits, or as atoi reads it): the
// only responses the till may ever get.
void intactFinals(const std::string& bytes, const std::string& fct, bool crc,
                  std::vector<std::string>* finals) {
    const std::string marker = VeskaConsts::Trames::DLE;
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        if (at + frame::kHeaderLength > bytes.size()) break;
        const char field[5] = {bytes[at + 17], bytes[at + 18], bytes[at + 19], bytes[at + 20], 0};
        const int length = atoi(field);
        if (length < frame::kHeaderLength || length > frame::kMaxLength) continue;
        const size_t end = at + static_cast<size_t>(length);
        if (end + (crc ? frame::kTrailerLength : 0) > bytes.size()) continue;
        const std::string counted = bytes.substr(at, static_cast<size_t>(length));
        if (crc && FrameTrailer(counted) != bytes.substr(end, frame::kTrailerLength)) continue;
        const std::string message = counted.substr(frame::kHeaderLength);
        if (counted.compare(15, 2, "IX") != 0 || message.size() < 7 ||
            message.compare(3, 4, fct) != 0)
            continue;
        finals->push_back(message.substr(7));
    }
}

// The final the till must get when the first reply to the request holds one behind clean pieces
// only ("" when it does not): the first such final. In the acknowledged dialogue three frames
// that count a failed try before any acknowledgement or message end the exchange before it.
std::string firstCleanFinal(const std::vector<Piece>& reply, bool ack) {
    int failedTries = 0;
    bool acknowledged = false;
    for (const Piece& p : reply) {
        if (!p.clean) return "";
        if (p.final) return p.dc.empty() ? std::string("\x01empty") : p.dc;
        if (p.type.empty() || !ack || acknowledged) continue;
        if (p.type == "AK" || p.type == "IX") {
            acknowledged = true;
        } else if (++failedTries == 3) {
            return "";
        }
    }
    return "";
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
    std::string everything;
    // The final the till must get exactly, when the first reply makes it certain.
    std::string mustGet;
    bool first = true;
    while (in.remaining_bytes() > 0) {
        std::vector<Piece> reply;
        for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
            reply.push_back(piece(in, op.fct, crc));
            frames += markers(reply.back().bytes);
            everything += reply.back().bytes;
            ++pieces;
        }
        if (first) mustGet = firstCleanFinal(reply, ack);
        first = false;
        std::vector<std::string> bytes;
        for (Piece& p : reply) bytes.push_back(std::move(p.bytes));
        memory->reply(std::move(bytes));
    }
    memory->hangUpWhenDrained(hangUp);

    g_postProcess->ReleasePort();
    auto* port = new CRS232(std::move(line), "MEMORY");
    port->ackFlag = ack ? 1 : 0;
    port->crcFlag = crc ? 1 : 0;
    g_postProcess->preProcess->port = port;
    g_postProcess->setTimeouts(-1, -1, -1, -1);
    g_postProcess->fctRef.clear();
    // Each run is a terminal of its own: no earlier operation's final is waited for.
    g_postProcess->dialogue = answer::DialogueState();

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
    // The host gets exactly a final response that reached the line intact, or a failure when
    // none did: never a container made of pieces of others, never another function's.
    const std::string fctOp = op.fct;
    const bool isAbort = fctOp == VeskaConsts::FunctionIDs::Abort;
    std::vector<std::string> finals;
    intactFinals(everything, op.fct, crc, &finals);
    if (!isAbort && response != "unset") {
        const std::string code =
            result == "unset" ? "" : g_postProcess->getTagValue(&result, "0008");
        const bool fromTerminal =
            !code.empty() && code != "106B" && code != "1068" && code != "1100";
        bool found = false;
        for (const std::string& f : finals) found = found || f == response;
        Check(response.empty() || found, "the response <" + response + "> never reached the line");
        if (op.outputs != operations::Outputs::ResponseOnly)
            Check(!fromTerminal || found, "result " + code + " without a final response");
    }
    if (!mustGet.empty() && !isAbort) {
        const std::string expected = mustGet == "\x01empty" ? "" : mustGet;
        Check(response == expected,
              "the final response <" + expected + "> became <" + response + ">");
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
