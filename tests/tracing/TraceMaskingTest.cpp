// A payment whose request, display request and final response carry a card number, traced at
// mode 255: the trace file never holds the number in the clear, in any line or raw piece, while
// the terminal, the callbacks and the outputs get it whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "link/FrameFormat.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using peer::TerminalPeer;
using testing_support::Workspace;

namespace {

const std::string kPan = "4970100000000006";
const std::string kPanMasked = "497010******0006";
const std::string kInput = "00040004 100" + std::string("00150016") + kPan;
const std::string kDisplay = "00200016" + kPan;
const std::string kFinal = TerminalPeer::result("0000") + "00140016" + kPan;

std::vector<std::string> g_displayed;

int onDisplay(std::string* dc) {
    g_displayed.push_back(*dc);
    return 0;
}

class TraceMasking : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(TraceMasking, TheTraceNeverHoldsTheCardNumber) {
    const auto [ack, crc] = GetParam();
    Workspace ws;
    TerminalPeer term(ack, crc);
    ws.configureLine(term.path(), ack ? 1 : 0, crc ? 1 : 0, 255);
    term.receiveRequest("F003").request({"F005", kDisplay});
    // The final response stops for 200 ms in the middle of the number: the body is traced in
    // two pieces, the first before the rest of the number is known.
    const std::string final = frame::Build("IX", (ack ? "FF1F003" : "FFFF003") + kFinal, crc);
    const size_t middle = final.find(kPan) + 9;
    term.sendRaw(final.substr(0, middle)).pause(200).sendRaw(final.substr(middle));
    if (ack) term.expect("AK", "F003");
    term.start();

    g_displayed.clear();
    auto* api = VESKA_ECR_INTERFACE::newAPI(1);
    ASSERT_EQ(api->getAPIStatus(), 0);
    api->setDisplayFunction(onDisplay);
    std::string dc2, dc3;
    api->Payment(kInput, &dc2, &dc3);
    EXPECT_EQ(term.finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);

    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kFinal);
    EXPECT_EQ(g_displayed, std::vector<std::string>{kDisplay});
    ASSERT_FALSE(term.received().empty());
    EXPECT_NE(term.received().front().find(kInput), std::string::npos);

    const std::string trace = ws.traceText();
    EXPECT_NE(trace.find("Receive - Erreur de lecture : 1"), std::string::npos);
    EXPECT_EQ(trace.find(kPan), std::string::npos);
    EXPECT_NE(trace.find(kPanMasked), std::string::npos);
    // Not even in pieces: whatever follows the first six digits is masked.
    for (size_t at = trace.find("497010"); at != std::string::npos;
         at = trace.find("497010", at + 1))
        EXPECT_EQ(trace[at + 6], '*') << trace.substr(at > 60 ? at - 60 : 0, 100);
}

INSTANTIATE_TEST_SUITE_P(Dialogues, TraceMasking,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) ? "Acknowledged"
                                                                        : "Plain") +
                                    (std::get<1>(test.param) ? "WithChecksum" : "");
                         });

}  // namespace

namespace {

std::string item(const std::string& key, const std::string& value) {
    char length[8];
    snprintf(length, sizeof length, "%04zu", value.size());
    return key + length + value;
}

// A value as the line and the host may carry it; clear must never be in the trace, shown must.
struct ValueCase {
    const char* name;
    std::string value;
    std::string clear;
    std::string shown;
};

const ValueCase kValues[] = {
    {"TrackData", ";" + kPan + "=25121010000?", kPan, ";" + kPanMasked + "="},
    {"ReceiptLine", "CARTE " + kPan, kPan, "CARTE " + kPanMasked},
    {"GroupedDigits", "4970 1000 0000 0006", "4970 1000 0000 0006", "4970 10** **** 0006"},
    {"Emv5A", "5A08" + kPan, kPan, "5A08497010******0006"},
    {"Emv57", "5713" + kPan + "D25122010000000000F", kPan, "5713497010******0006D2512"},
    {"WithItsExpiry", kPan + "2512", kPan, "497010******00062512"},
    {"Dots", "4970.1000.0000.0006", "4970.1000.0000.0006", "4970.10**.****.0006"},
    {"TwoSpaces", "4970  1000  0000  0006", "4970  1000  0000  0006", "4970  10**  ****  0006"},
    {"Slashes", "4970/1000/0000/0006", "4970/1000/0000/0006", "4970/10**/****/0006"},
    {"Underscores", "4970_1000_0000_0006", "4970_1000_0000_0006", "4970_10**_****_0006"},
    {"CheckDigitWrong", "4970100000000007", "", "4970100000000007"},
    {"TwelveDigits", "497010000006", "", "497010000006"},
    {"TwentyDigits", "49701000000000000006", "", "49701000000000000006"},
    {"ForgedEntry",
     "x\r\n23/10 16:51:07.045 - -------------------- Void - Fin --------------------", "\r\n23/10",
     "x\\r\\n23/10 16:51:07.045 - ----"},
};

// A display request and a final response carrying the value, the value next to a numeric key,
// and a display callback that throws with the value in its text, at each trace mode.
class ValueThroughTheLibrary : public ::testing::TestWithParam<std::tuple<ValueCase, int>> {};

int throwingDisplay(std::string* dc) {
    g_displayed.push_back(*dc);
    throw std::runtime_error("ecran refuse " + dc->substr(8, dc->size() - 18));
}

TEST_P(ValueThroughTheLibrary, IsMaskedAndEscapedInTheTraceAndWholeForTheHost) {
    const auto& [c, mode] = GetParam();
    Workspace ws;
    TerminalPeer term(true, false);
    ws.configureLine(term.path(), 1, 0, mode);
    const std::string display = item("0020", c.value) + item("0021", "12");
    const std::string final =
        TerminalPeer::result("0000") + item("0014", c.value) + item("0015", "3");
    term.receiveRequest("F003").request({"F005", display}).respond("F003", final);
    term.start();

    g_displayed.clear();
    auto* api = VESKA_ECR_INTERFACE::newAPI(1);
    ASSERT_EQ(api->getAPIStatus(), 0);
    api->setDisplayFunction(throwingDisplay);
    std::string dc2, dc3;
    api->Payment(item("0015", c.value), &dc2, &dc3);
    EXPECT_EQ(term.finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);

    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, final);
    EXPECT_EQ(g_displayed, std::vector<std::string>{display});
    ASSERT_FALSE(term.received().empty());
    EXPECT_NE(term.received().front().find(item("0015", c.value)), std::string::npos);

    const std::string trace = ws.traceText();
    if (!c.clear.empty()) {
        EXPECT_EQ(trace.find(c.clear), std::string::npos) << trace;
    }
    // The exception's text is traced at every mode.
    EXPECT_NE(trace.find("Exception de la fonction Display : ecran refuse " + c.shown),
              std::string::npos)
        << trace;
    if (mode & (16 | 32)) {
        EXPECT_NE(trace.find(c.shown), std::string::npos);
    }
    // One entry, one line: every line is a banner line, an empty line or starts with a stamp.
    size_t pos = 0;
    for (size_t end; (end = trace.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        const std::string line = trace.substr(pos, end - pos);
        EXPECT_TRUE(line.empty() || line[0] == '#' ||
                    (line.size() > 21 && line[2] == '/' && line.compare(18, 3, " - ") == 0))
            << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ValueThroughTheLibrary,
                         ::testing::Combine(::testing::ValuesIn(kValues),
                                            ::testing::Values(1, 16, 32, 255)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "AtMode" +
                                    std::to_string(std::get<1>(test.param));
                         });

}  // namespace
