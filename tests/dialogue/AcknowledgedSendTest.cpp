// Sending a request in the acknowledged dialogue: up to three numbered copies, each followed by
// the wait for the terminal's "AK", and what every other answer to a copy does.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "message/CPostProcess.h"
#include "tests/dialogue/HostCallbacks.h"
#include "tests/dialogue/Rig.h"

using dialogue::kApproved;
using dialogue::kSale;
using dialogue::LineKind;
using dialogue::Rig;
using peer::TerminalPeer;

namespace {

// The three copies of the payment request, FF1 to FF3, identical but for the attempt digit.
const std::vector<std::string> kThreeCopies = {
    "DLEDLEDLEDLEDLEIX0040FF1F00300040004 100",
    "DLEDLEDLEDLEDLEIX0040FF2F00300040004 100",
    "DLEDLEDLEDLEDLEIX0040FF3F00300040004 100",
};

TEST(AcknowledgedSend, NakNakAckSendsThreeCopiesThenWaitsForTheResponse) {
    Rig rig(true);
    rig.term.expect("IX", "F003").sendFrame("NK", "");
    rig.term.expect("IX", "F003").sendFrame("NK", "F01F0036666");
    rig.term.expect("IX", "F003").sendAck("F003");
    rig.term.respond("F003", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    auto expected = kThreeCopies;
    expected.push_back("DLEDLEDLEDLEDLEAK0028FF1F003");
    EXPECT_EQ(rig.sent(), expected);
}

TEST(AcknowledgedSend, ThreeNaksEndTheRunWith1068) {
    Rig rig(true, LineKind::Probed);
    for (int i = 0; i < 3; ++i) rig.term.expect("IX", "F003").sendFrame("NK", "");
    rig.term.expectSilence(150);
    auto& api = rig.open();
    std::string dc2, dc3 = "old";
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800041068");
    EXPECT_EQ(dc3, "");
    EXPECT_EQ(rig.sent(), kThreeCopies);
    EXPECT_TRUE(rig.endedWithPurge()) << rig.lineEvents();
    EXPECT_TRUE(rig.traced("CProcess::communicateClient->SendAppli - resp : -2"));
}

// No acknowledgement at all: three copies, each followed by the acknowledgement wait, then
// "106B" at once; the response wait, much longer here, never starts.
TEST(AcknowledgedSend, NoAckAtAllIs106BWithoutAResponseWait) {
    Rig rig(true, LineKind::Probed);
    rig.withoutJournal();
    for (int i = 0; i < 3; ++i) rig.term.expect("IX", "F003");
    auto& api = rig.open();
    rig.setWaits(5000, 200);
    std::string dc2, dc3 = "old";
    const auto start = std::chrono::steady_clock::now();
    api.Payment(kSale, &dc2, &dc3);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "00080004106B");
    EXPECT_EQ(dc3, "");
    EXPECT_EQ(rig.sent(), kThreeCopies);
    EXPECT_GE(waited, std::chrono::milliseconds(3 * 200));
    // Each wait ends within one read unit (120 ms) after its time-out.
    EXPECT_LT(waited, std::chrono::milliseconds(3 * (200 + 120) + 400));
    EXPECT_FALSE(rig.endedWithPurge()) << rig.lineEvents();
    EXPECT_TRUE(rig.traced("CProcess::communicateClient->SendAppli - resp : -1"));
    for (const auto& e : rig.traceEntries())
        EXPECT_EQ(e.find("ReceiveAppli"), std::string::npos) << e;
}

// The terminal answers the first copy with a message instead of "AK": the message is kept and
// served (here a display), never dropped, and the final response that answers the register's
// next message in the same way is delivered.
TEST(AcknowledgedSend, AMessageInsteadOfTheAckIsKeptAndServed) {
    Rig rig(true);
    rig.term.expect("IX", "F003").sendMessage("F005", "00120005Carte");
    rig.term.expect("AK", "F005").expect("IX", "F005").sendMessage("F003", kApproved);
    rig.term.expect("AK", "F003");
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_EQ(dialogue::host().calls, std::vector<std::string>{"display:00120005Carte"});
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{kThreeCopies[0], "DLEDLEDLEDLEDLEAK0028FF1F005",
                                                    "DLEDLEDLEDLEDLEIX0028FF1F005",
                                                    "DLEDLEDLEDLEDLEAK0028FF1F003"}));
    EXPECT_TRUE(rig.traced("CProcess::SendAppli - resp : 0"));
    EXPECT_TRUE(
        rig.traced("CProcess::SendAppli - Reception Trames:: - ucMsgIn : FF1F00500120005Carte"));
    EXPECT_TRUE(rig.traced("CProcess::SendAppli - Reception Trames:: - fctIn : F005"));
}

// Noise during the acknowledgement wait is no answer: the wait runs out, and the next copy goes
// out under the next attempt number.
TEST(AcknowledgedSend, NoiseDuringTheAckWaitIsNoAnswer) {
    Rig rig(true);
    rig.term.expect("IX", "F003").sendRaw("XLEDLEDLEDLEDLEAK0028FF1F003");
    rig.term.expect("IX", "F003").sendAck("F003").respond("F003", kApproved);
    auto& api = rig.open();
    rig.setWaits(2000, 300);
    std::string dc2, dc3 = "old";
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{kThreeCopies[0], kThreeCopies[1],
                                                    "DLEDLEDLEDLEDLEAK0028FF1F003"}));
    EXPECT_TRUE(rig.traced("CRS232::Receive - Format de donnees incorrecte."));
    EXPECT_TRUE(rig.traced("CProcess::SendAppli - resp : -1"));
}

// "OT" counts an attempt like "NK": every copy carries its own attempt number.
TEST(AcknowledgedSend, EndOfTransmissionCountsAnAttempt) {
    Rig rig(true);
    rig.term.expect("IX", "F003").sendFrame("OT", "");
    rig.term.expect("IX", "F003").sendFrame("NK", "");
    rig.term.expect("IX", "F003").sendAck("F003").respond("F003", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(rig.sent(),
              (std::vector<std::string>{kThreeCopies[0], kThreeCopies[1], kThreeCopies[2],
                                        "DLEDLEDLEDLEDLEAK0028FF1F003"}));
}

// The register's answers to terminal requests are acknowledged like requests: a refused answer
// goes out again under the next attempt number.
TEST(AcknowledgedSend, AnswersToTerminalRequestsAreSentWithAttemptsToo) {
    Rig rig(true);
    rig.term.receiveRequest("F003").sendMessage("F006", "00130006Ticket").expect("AK", "F006");
    rig.term.expect("IX", "F006").sendFrame("NK", "");
    rig.term.expect("IX", "F006").sendAck("F006").respond("F003", kApproved);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(rig.sent(),
              (std::vector<std::string>{
                  kThreeCopies[0], "DLEDLEDLEDLEDLEAK0028FF1F006", "DLEDLEDLEDLEDLEIX0028FF1F006",
                  "DLEDLEDLEDLEDLEIX0028FF2F006", "DLEDLEDLEDLEDLEAK0028FF1F003"}));
}

}  // namespace
