/*
 * Runs one payment through the API interface against a scripted terminal, once in each dialogue.
 * The terminal asks for two displays and a print before its final response. The test then compares
 * the outputs, the order of the host callbacks and every frame the terminal received. The line is
 * configured and the terminal started before the API object is created.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/dialogue/HostCallbacks.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using peer::Request;
using peer::TerminalPeer;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

class PaymentDialogue : public ::testing::TestWithParam<bool> {};

TEST_P(PaymentDialogue, DisplaysAndPrintBeforeTheFinalResponse) {
    const bool ack = GetParam();
    Workspace ws;
    TerminalPeer term(ack);
    ws.configureLine(term.path(), ack ? 1 : 0);
    term.serve("F003",
               {{"F005", "00120005Carte"}, {"F005", "00120004Code"}, {"F006", "00130006Ticket"}},
               TerminalPeer::result("0000") + "00140003123");
    term.start();
    dialogue::ResetHost();
    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    ASSERT_EQ(api->getAPIStatus(), 0);
    api->setDisplayFunction(dialogue::OnDisplay);
    api->setPrintFunction(dialogue::OnPrint);
    std::string dc2 = "old", dc3 = "old";
    api->Payment("00040004 100", &dc2, &dc3);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, "000B0004000000140003123");
    EXPECT_EQ(dialogue::host().calls,
              (std::vector<std::string>{"display:00120005Carte", "display:00120004Code",
                                        "print:00130006Ticket"}));
    auto frames = term.received();
    const std::string h = ack ? "FF1" : "FFF";
    // The length field counts the whole frame: 28 characters plus the 12 of the container give
    // 0040.
    std::vector<std::string> expected = {
        "DLEDLEDLEDLEDLEIX0040" + h + "F00300040004 100",
    };
    // An "AK" precedes the answer to each terminal request, and the final response gets an "AK"
    // alone: 8 frames here against 4 in the plain dialogue.
    if (ack) expected.push_back("DLEDLEDLEDLEDLEAK0028FF1F005");
    expected.push_back("DLEDLEDLEDLEDLEIX0028" + h + "F005");
    if (ack) expected.push_back("DLEDLEDLEDLEDLEAK0028FF1F005");
    expected.push_back("DLEDLEDLEDLEDLEIX0028" + h + "F005");
    if (ack) expected.push_back("DLEDLEDLEDLEDLEAK0028FF1F006");
    expected.push_back("DLEDLEDLEDLEDLEIX0028" + h + "F006");
    if (ack) expected.push_back("DLEDLEDLEDLEDLEAK0028FF1F003");
    EXPECT_EQ(frames, expected);
    // Reached only when the status assertion above has passed.
    VESKA_ECR_INTERFACE::delAPI(api);
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, PaymentDialogue, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Acknowledged" : "Plain"; });

}  // namespace
