/*
 * Checks the codec that turns a function identifier and a data container into a link message and
 * back. Empil puts a three-character header before the function and the container; Depil skips
 * that header and splits the rest. The header depends on the attempt number and on the
 * acknowledgement switch of the port hanging from post.preProcess, so a test sets the port before
 * encoding. Both directions also write trace lines, which the tests read back from the workspace
 * after choosing a mode on the global tracer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "platform/SerialLine.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tracing/CTracing.h"

using testing_support::EntriesStartingWith;
using testing_support::TraceEntries;
using testing_support::Workspace;

namespace {

// The codec reads only the port's switches; the port needs no line for that.
class Codec {
  protected:
    void usePort(short ackFlag) {
        auto* port = new CRS232(std::unique_ptr<platform::SerialLine>(), "COM1");
        port->ackFlag = ackFlag;
        post.preProcess->port = port;  // owned and released by post
    }

    // Declared before post, so it is built first and destroyed last: the codec lives entirely
    // inside the workspace.
    Workspace ws;
    CPostProcess post;
};

struct EmpilCase {
    const char* name;
    short sequence;
    // Wider than the port's own flag so that it can also say there is no port.
    int ackFlag;  // -1: no port at all
    std::string fctID;
    std::string dc;
    std::string message;
};

void PrintTo(const EmpilCase& c, std::ostream* os) {
    *os << c.name;
}

// Attempts 1 to 3 give FF1 to FF3 with acknowledgement and FFF without. Sequences 4 to 6 give F01
// to F03 whatever the switch, that is the sequence minus 3. Other numbers, or no port, fall back
// to FFF. An empty function is sent as FFFE, so attempt 1 gives FF1 then FFFE.
const EmpilCase kEmpilCases[] = {
    {"Attempt1Acknowledged", 1, 1, "F001", "X", "FF1F001X"},
    {"Attempt2Acknowledged", 2, 1, "F001", "X", "FF2F001X"},
    {"Attempt3Acknowledged", 3, 1, "F001", "X", "FF3F001X"},
    {"Attempt1Plain", 1, 0, "F001", "X", "FFFF001X"},
    {"Attempt2Plain", 2, 0, "F001", "X", "FFFF001X"},
    {"Attempt3Plain", 3, 0, "F001", "X", "FFFF001X"},
    {"Negative4Acknowledged", 4, 1, "F003", "6666", "F01F0036666"},
    {"Negative4Plain", 4, 0, "F003", "6666", "F01F0036666"},
    {"Negative5", 5, 0, "F003", "6666", "F02F0036666"},
    {"Negative6Acknowledged", 6, 1, "F003", "6666", "F03F0036666"},
    {"Negative6Plain", 6, 0, "F003", "6666", "F03F0036666"},
    {"Zero", 0, 1, "F005", "", "FFFF005"},
    {"Seven", 7, 1, "F005", "", "FFFF005"},
    {"Ten", 10, 1, "F005", "", "FFFF005"},
    {"MinusOne", -1, 1, "F005", "", "FFFF005"},
    {"NoPort", 1, -1, "F005", "", "FFFF005"},
    {"NoFunctionID", 1, 1, "", "", "FF1FFFE"},
    {"NoFunctionIDWithData", 1, 0, "", "00060000", "FFFFFFE00060000"},
};

class EmpilHeaders : public Codec, public ::testing::TestWithParam<EmpilCase> {};

TEST_P(EmpilHeaders, FollowTheAttemptAndTheDialogue) {
    const EmpilCase& c = GetParam();
    if (c.ackFlag >= 0) usePort(static_cast<short>(c.ackFlag));
    g_tracer->SetTraceMode(32);
    std::string fct = c.fctID;
    // Stale content shows that Empil replaces the output instead of appending to it.
    std::string out = "old";
    EXPECT_EQ(post.Empil(c.dc, &fct, c.sequence, &out), 0);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(fct, c.fctID);
    EXPECT_EQ(EntriesStartingWith(ws.traceText(), "Empil"),
              std::vector<std::string>{"Empil - bufOut : " + c.message});
}

INSTANTIATE_TEST_SUITE_P(Headers, EmpilHeaders, ::testing::ValuesIn(kEmpilCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct DepilCase {
    const char* name;
    std::string message;
    int result;
    std::string fctID;
    std::string dc;
    std::vector<std::string> trace;
};

void PrintTo(const DepilCase& c, std::ostream* os) {
    *os << c.name;
}

// Seven characters are the minimum, three of header and four of function: FF1F005 yields F005 and
// an empty container. The header is not checked, so three blanks pass. A shorter message returns
// -1 after tracing the frame, without the function and container lines.
const DepilCase kDepilCases[] = {
    {"AcknowledgementOnly",
     "FF1F005",
     0,
     "F005",
     "",
     {"Depil - Trame : FF1F005", "Depil - fctID : F005", "Depil - DC : "}},
    {"WithContainer",
     "FFFF003000B00040000",
     0,
     "F003",
     "000B00040000",
     {"Depil - Trame : FFFF003000B00040000", "Depil - fctID : F003", "Depil - DC : 000B00040000"}},
    {"HeaderIgnored",
     "   F0160001",
     0,
     "F016",
     "0001",
     {"Depil - Trame :    F0160001", "Depil - fctID : F016", "Depil - DC : 0001"}},
    {"SixCharacters", "FF1F00", -1, "", "", {"Depil - Trame : FF1F00"}},
    {"Empty", "", -1, "", "", {"Depil - Trame : "}},
};

class DepilSplits : public Codec, public ::testing::TestWithParam<DepilCase> {};

TEST_P(DepilSplits, IntoFunctionAndContainer) {
    const DepilCase& c = GetParam();
    g_tracer->SetTraceMode(32);
    // The old values prove that a failed split clears both outputs rather than leaving the
    // previous ones.
    std::string fct = "old", dc = "old";
    EXPECT_EQ(post.Depil(c.message, &fct, &dc), c.result);
    EXPECT_EQ(fct, c.fctID);
    EXPECT_EQ(dc, c.dc);
    EXPECT_EQ(EntriesStartingWith(ws.traceText(), "Depil"), c.trace);
}

INSTANTIATE_TEST_SUITE_P(Messages, DepilSplits, ::testing::ValuesIn(kDepilCases),
                         [](const auto& test) { return std::string(test.param.name); });

class CodecWithPort : public Codec, public ::testing::Test {};

TEST_F(CodecWithPort, OnlyLevel32CarriesTheCodecLines) {
    usePort(1);
    // Sets the fifteen low mode bits except 32, so a codec line appearing here would come from
    // another level. The text searched for is the common ending of both method names.
    g_tracer->SetTraceMode(0x7FFF & ~32);
    std::string fct = "F001", out, fctIn, dcIn;
    post.Empil("X", &fct, 1, &out);
    post.Depil(out, &fctIn, &dcIn);
    EXPECT_EQ(ws.traceText().find("pil - "), std::string::npos);

    // Adding 4 puts the class name before the method: the line that starts with Empil at mode 32
    // alone now starts with CProcess::Empil.
    g_tracer->SetTraceMode(32 | 4);
    post.Empil("X", &fct, 1, &out);
    EXPECT_EQ(EntriesStartingWith(ws.traceText(), "CProcess::"),
              std::vector<std::string>{"CProcess::Empil - bufOut : FF1F001X"});
}

TEST_F(CodecWithPort, DepilUndoesEmpil) {
    usePort(1);
    const std::string dc = "A0010012000B00040000";
    // The loop variable is a copy because Empil takes the identifier through a mutable pointer.
    // Attempt 2 produces an FF2 header, which Depil drops, so the attempt number does not survive
    // the round trip.
    for (std::string fct : {"F003", "F005", "F016"}) {
        std::string message, fctIn, dcIn;
        post.Empil(dc, &fct, 2, &message);
        ASSERT_EQ(post.Depil(message, &fctIn, &dcIn), 0);
        EXPECT_EQ(fctIn, fct);
        EXPECT_EQ(dcIn, dc);
    }
}

}  // namespace
