// The fault matrix: for each kind of operation (one waiting the operation time-out, one waiting
// the transaction time-out, and the abort that waits for nothing) and each way a terminal or its
// line can misbehave, in both dialogues, the operation ends with the result item its failure
// calls for, within the time its time-outs allow, without spinning while it waits; and the next
// operation succeeds once the terminal behaves again. Each case runs on the serial line (a pty)
// and on a TCP connection, where a line that closes ends the wait at once and the next operation
// reconnects on the same API object.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"
#include "tests/network/NetworkConfig.h"
#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using peer::TerminalPeer;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

// Configured time-outs, in seconds; the transaction one differs so that a wait on the wrong
// one shows.
constexpr int kAckS = 1;
constexpr int kOperationS = 1;
constexpr int kTransactionS = 2;
// The link layer's unit of silence.
constexpr int kUnitMs = 120;
// Scheduling, pty transfers and the tests running side by side.
constexpr int kSlackMs = 1000;

enum class Op { EchoTest, Payment, Abort };

enum class Fault {
    Silence,             // never answers
    NakThreeTimes,       // "NK" to the request, three times
    OtFlood,             // "OT" to every copy of the request
    FramesWithoutData,   // empty "AK" and "NK" frames where a message is awaited
    Garbage,             // bytes without a start marker
    OverLong,            // a header announcing more than 2050 characters
    CutMidBody,          // a frame that stops inside its body: waited for until the wait ends
    HeaderSplitByPause,  // 300 ms of silence inside a header: no fault, the frame is read
    UnexpectedFunction,  // the final response names another function
    NoResultCode,        // a final response without "000B"
    EmptyResponse,       // a final response without a container
    LineCloses,          // the terminal hangs up mid-operation
};

// What an operation must give: the result code ("" when no result item is due, an abort that
// went out), how many acknowledgement and response time-outs it waits out in full, and how many
// further units of silence it may spend (drains, body reads, pauses).
struct Outcome {
    const char* code;
    int ackWaits;
    int responseWaits;
    int units;
};

struct Row {
    Fault fault;
    const char* name;
    Outcome plain;
    Outcome acknowledged;
    Outcome abortPlain;
    Outcome abortAcknowledged;
};

const Outcome kSent{"", 0, 0, 0};

// clang-format off
const Row kTable[] = {
    {Fault::Silence,            "Silence",            {"106B", 0, 1, 0},  {"106B", 3, 0, 0},  kSent, {"106B", 3, 0, 0}},
    // While the answer is awaited, frames that are not a message of the operation are skipped
    // however many they are: only the deadline ends the wait. The copies of a refused request
    // are the acknowledged dialogue's three attempts.
    {Fault::NakThreeTimes,      "NakThreeTimes",      {"106B", 0, 1, 1},  {"1068", 0, 0, 0},  kSent, {"1068", 0, 0, 0}},
    {Fault::OtFlood,            "OtFlood",            {"106B", 0, 1, 1},  {"1068", 0, 0, 0},  kSent, {"1068", 0, 0, 0}},
    {Fault::FramesWithoutData,  "FramesWithoutData",  {"106B", 0, 1, 1},  {"106B", 0, 1, 1},  kSent, kSent},
    {Fault::Garbage,            "Garbage",            {"106B", 0, 1, 1},  {"106B", 3, 0, 1},  kSent, {"106B", 3, 0, 1}},
    {Fault::OverLong,           "OverLong",           {"106B", 0, 1, 1},  {"1068", 0, 0, 0},  kSent, {"1068", 0, 0, 0}},
    {Fault::CutMidBody,         "CutMidBody",         {"106B", 0, 1, 1},  {"106B", 3, 0, 3},  kSent, {"106B", 3, 0, 3}},
    {Fault::HeaderSplitByPause, "HeaderSplitByPause", {"0000", 0, 0, 3},  {"0000", 0, 0, 3},  kSent, {"", 0, 0, 3}},
    {Fault::UnexpectedFunction, "UnexpectedFunction", {"106B", 0, 1, 1},  {"106B", 0, 1, 1},  kSent, kSent},
    {Fault::NoResultCode,       "NoResultCode",       {"1068", 0, 0, 0},  {"1068", 0, 0, 0},  kSent, kSent},
    {Fault::EmptyResponse,      "EmptyResponse",      {"1100", 0, 0, 0},  {"1100", 0, 0, 0},  kSent, kSent},
    // A flood of frames without message is read in a few units; a hang-up ends the wait at once.
    {Fault::LineCloses,         "LineCloses",         {"1068", 0, 0, 2},  {"1068", 0, 0, 2},  kSent, {"1068", 0, 0, 2}},
};
// clang-format on

constexpr const char* kNoResultContainer = "00140003123";

// On TCP a closed connection is seen at once: "1068" without waiting out a time-out.
const Outcome kClosedAtOnce{"1068", 0, 0, 1};

struct Case {
    Op op;
    const Row* row;
    bool ack;
    bool tcp = false;

    const Outcome& outcome() const {
        if (tcp && row->fault == Fault::LineCloses && !(op == Op::Abort && !ack))
            return kClosedAtOnce;
        if (op == Op::Abort) return ack ? row->abortAcknowledged : row->abortPlain;
        return ack ? row->acknowledged : row->plain;
    }
    bool isAbort() const { return op == Op::Abort; }
};

const char* opName(Op op) {
    switch (op) {
        case Op::EchoTest:
            return "EchoTest";
        case Op::Payment:
            return "Payment";
        default:
            return "Abort";
    }
}

std::string fctOf(Op op) {
    switch (op) {
        case Op::EchoTest:
            return VeskaConsts::FunctionIDs::EchoTest;
        case Op::Payment:
            return VeskaConsts::FunctionIDs::Payment;
        default:
            return VeskaConsts::FunctionIDs::Abort;
    }
}

int responseMs(Op op) {
    return (op == Op::Payment ? kTransactionS : kOperationS) * 1000;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << opName(c.op) << "/" << c.row->name << "/" << (c.ack ? "Acknowledged" : "Plain")
        << (c.tcp ? "/Tcp" : "");
}

std::string item(const std::string& code) {
    return code.empty() ? "" : "00080004" + code;
}

// The terminal on a pty, or listening on loopback for the till to connect (port 0: any port).
std::unique_ptr<TerminalPeer> newTerminal(const Case& c, int port = 0) {
    if (!c.tcp) return std::make_unique<TerminalPeer>(c.ack);
    return std::make_unique<TerminalPeer>(
        c.ack, false,
        std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Listen, "127.0.0.1", port));
}

void configure(Workspace& ws, const TerminalPeer& term, bool ack) {
    if (term.tcp() != nullptr) {
        network::TcpConfig cfg;
        cfg.port = term.tcp()->port();
        cfg.ack = ack ? 1 : 0;
        cfg.trcMode = 1;
        cfg.ackTimeoutS = kAckS;
        cfg.operationTimeoutS = kOperationS;
        cfg.responseTimeoutS = kTransactionS;
        ws.writeConfig(network::TcpIni(cfg));
        return;
    }
    testing_support::IniOptions ini;
    ini.device = term.path();
    ini.ack = ack ? 1 : 0;
    ini.trcMode = 1;
    ini.ackTimeout = kAckS;
    ini.oprTimeout = kOperationS;
    ini.trnsTimeout = kTransactionS;
    ws.writeConfig(testing_support::IniText(ini));
}

std::string rawFrame(const std::string& type, const std::string& data) {
    return frame::Build(type, data, false);
}

// Answers the request the way each copy it sends must be answered, so that the script ends in
// step with the cash register. The request itself has been read.
void playFault(TerminalPeer& t, const Case& c) {
    const std::string fct = fctOf(c.op);
    const std::string header = c.ack ? "FF1" : "FFF";
    const std::string final = rawFrame("IX", header + fct + TerminalPeer::result("0000"));
    // Each further copy of the request, after the terminal's answer to the previous one.
    auto rounds = [&](int n, const std::string& answer) {
        for (int i = 0; i < n; ++i) {
            if (i > 0) t.expect("IX", fct, 3000);
            t.sendRaw(answer);
        }
    };
    switch (c.row->fault) {
        case Fault::Silence:
            if (c.ack) t.expect("IX", fct, 3000).expect("IX", fct, 3000);
            break;
        case Fault::NakThreeTimes: {
            const std::string nk = rawFrame("NK", "F01" + fct + "6666");
            if (c.ack) {
                rounds(3, nk);
            } else {
                t.sendRaw(nk + nk + nk);
            }
            break;
        }
        case Fault::OtFlood: {
            // Each "OT" to a copy counts an attempt; while a message is awaited, a flood of
            // them is skipped.
            const std::string ot = rawFrame("OT", "");
            if (c.ack) {
                rounds(3, ot);
            } else {
                std::string flood;
                for (int i = 0; i < 10; ++i) flood += ot;
                t.sendRaw(flood);
            }
            break;
        }
        case Fault::FramesWithoutData:
            if (c.isAbort() && c.ack) {
                t.sendFrame("NK", "").expect("IX", fct, 3000).sendFrame("AK", "");
            } else if (c.isAbort()) {
                t.sendFrame("AK", "").sendFrame("NK", "");
            } else {
                // Ignored while the message is awaited, the request is never sent again, and
                // none of them ends the wait.
                if (c.ack) t.sendAck(fct);
                for (int i = 0; i < 10; ++i) t.sendFrame(i % 2 == 0 ? "AK" : "NK", "");
            }
            break;
        case Fault::Garbage:
            // Noise is no answer: the register waits on as if the line were silent.
            t.sendRaw("\x01\x02 garbage without a start marker 0123456789 abcdefghij\r\n");
            if (c.ack) t.expect("IX", fct, 3000).expect("IX", fct, 3000);
            break;
        case Fault::OverLong:
            rounds(c.ack ? 3 : 1, std::string(VeskaConsts::Trames::DLE) + "IX2051");
            break;
        case Fault::CutMidBody:
            if (c.ack) {
                rounds(3, rawFrame("AK", "FF1" + fct).substr(0, 24));
            } else {
                t.sendRaw(final.substr(0, 30));
            }
            break;
        case Fault::HeaderSplitByPause:
            // The frame is read whole across the pause: the abort is acknowledged, the final
            // response is the operation's answer.
            if (c.isAbort() && c.ack) {
                const std::string ak = rawFrame("AK", "FF1" + fct);
                t.sendRaw(ak.substr(0, 10)).pause(300).sendRaw(ak.substr(10));
            } else if (!c.isAbort()) {
                if (c.ack) t.sendAck(fct);
                t.sendRaw(final.substr(0, 10)).pause(300).sendRaw(final.substr(10));
                if (c.ack) t.expect("AK", "", 3000);
            }
            break;
        case Fault::UnexpectedFunction:
            if (c.ack) t.sendAck(fct);
            // Not the operation's answer: skipped, neither acknowledged nor refused.
            t.sendMessage(VeskaConsts::FunctionIDs::CloseSession, TerminalPeer::result("0000"));
            break;
        case Fault::NoResultCode:
        case Fault::EmptyResponse:
            if (c.ack) t.sendAck(fct);
            t.sendMessage(fct, c.row->fault == Fault::NoResultCode ? kNoResultContainer : "");
            if (c.ack && !c.isAbort()) t.expect("AK", fct);
            break;
        case Fault::LineCloses:
            t.hangUp();
            break;
    }
}

void run(API_Interface* api, Op op, std::string* dc2, std::string* dc3) {
    const std::string input = "00040004 100";
    switch (op) {
        case Op::EchoTest:
            api->EchoTest(input, dc2, dc3);
            break;
        case Op::Payment:
            api->Payment(input, dc2, dc3);
            break;
        case Op::Abort:
            api->Abort(input, dc2);
            break;
    }
}

double threadCpuMs() {
    struct rusage ru {};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

class FaultMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(FaultMatrix, EndsInTimeAndTheNextOperationSucceeds) {
    const Case c = GetParam();
    const Outcome& expected = c.outcome();
    const std::string fct = fctOf(c.op);
    // After an abort the next operation is one that waits for an answer.
    const Op nextOp = c.isAbort() ? Op::EchoTest : c.op;
    const bool hangsUp = c.row->fault == Fault::LineCloses;

    Workspace ws;
    std::promise<void> played;
    std::future<void> faultPlayed = played.get_future();
    auto term = newTerminal(c);
    configure(ws, *term, c.ack);
    term->expect("IX", fct);
    playFault(*term, c);
    term->call([&played] { played.set_value(); });
    if (!hangsUp) term->serve(fctOf(nextOp), {}, TerminalPeer::result("0000"));
    term->start();

    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    ASSERT_EQ(api->getAPIStatus(), 0);
    std::string dc2 = "old", dc3 = "old";
    const double cpuBefore = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    run(api, c.op, &dc2, &dc3);
    const double tookMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpuMs = threadCpuMs() - cpuBefore;

    EXPECT_EQ(dc2, item(expected.code));
    if (!c.isAbort()) {
        EXPECT_EQ(dc3, c.row->fault == Fault::NoResultCode         ? kNoResultContainer
                       : c.row->fault == Fault::HeaderSplitByPause ? TerminalPeer::result("0000")
                                                                   : "");
    }
    const double waitedMs =
        expected.ackWaits * kAckS * 1000.0 + expected.responseWaits * responseMs(c.op);
    const double boundMs = waitedMs +
                           (expected.ackWaits + expected.responseWaits + expected.units) * kUnitMs +
                           kSlackMs;
    EXPECT_GE(tookMs, waitedMs);
    EXPECT_LE(tookMs, boundMs);
    // Waiting is sleeping in poll(): a few milliseconds of CPU per second at most.
    EXPECT_LE(cpuMs, 100 + 0.2 * tookMs) << "the operation spun while it waited";

    ASSERT_EQ(faultPlayed.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << term->finish(1);
    if (hangsUp && c.tcp) {
        // The terminal listens again where it was; the same API object reconnects.
        EXPECT_EQ(term->finish(), "");
        const int port = term->tcp()->port();
        term.reset();
        term = newTerminal(c, port);
        term->serve(fctOf(nextOp), {}, TerminalPeer::result("0000"));
        term->start();
    } else if (hangsUp) {
        // The pty is gone with the terminal: a new line and a new API object.
        EXPECT_EQ(term->finish(), "");
        VESKA_ECR_INTERFACE::delAPI(api);
        term = newTerminal(c);
        configure(ws, *term, c.ack);
        term->serve(fctOf(nextOp), {}, TerminalPeer::result("0000"));
        term->start();
        api = VESKA_ECR_INTERFACE::newAPI(1);
        ASSERT_EQ(api->getAPIStatus(), 0);
    } else {
        // Whatever the fault left on the line has arrived; the next request purges it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run(api, nextOp, &dc2, &dc3);
    EXPECT_EQ(dc2, item("0000"));
    EXPECT_EQ(dc3, TerminalPeer::result("0000"));
    EXPECT_EQ(term->finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (Op op : {Op::EchoTest, Op::Payment, Op::Abort})
        for (const Row& row : kTable)
            for (bool ack : {false, true})
                for (bool tcp : {false, true}) cases.push_back({op, &row, ack, tcp});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultMatrix, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             return std::string(opName(test.param.op)) + "_" +
                                    test.param.row->name + "_" +
                                    (test.param.ack ? "Acknowledged" : "Plain") +
                                    (test.param.tcp ? "_Tcp" : "");
                         });

}  // namespace
