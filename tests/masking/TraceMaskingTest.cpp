// A payment whose request, display request and final response carry a card number, traced at
// mode 255: the trace file never holds the number in the clear, in any line or raw piece, while
// the terminal, the callbacks and the outputs get it whole.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "link/FrameFormat.h"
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
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Acknowledged"
                                                                        : "Plain") +
                                    (std::get<1>(info.param) ? "WithChecksum" : "");
                         });

}  // namespace
