// A sale whose wait ran out, then the next sale, with the first sale's final response arriving at
// each moment of the second: before its request, after it, after its own answer. Each sale gets
// its own answer, and the first sale's journal entry is settled from its late one. And a final
// the register acknowledged, sent again because the terminal missed the acknowledgement, is
// neither the next sale's acknowledgement nor its answer.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "message/CPostProcess.h"
#include "tests/dialogue/Rig.h"
#include "tests/journal/JournalFile.h"

using dialogue::Rig;
using peer::TerminalPeer;

namespace {

const std::string kFirstSale = "000400041111";
const std::string kSecondSale = "000400042222";
const std::string kFirstFinal = "000B00040000" + kFirstSale + "00140003AAA";
const std::string kSecondFinal = "000B00040000" + kSecondSale + "00140003BBB";
const std::string kEchoFinal = "000B00040000";

enum class Moment { BeforeTheRequest, AfterTheRequest, AfterTheOwnAnswer };

const char* momentName(Moment m) {
    switch (m) {
        case Moment::BeforeTheRequest:
            return "BeforeTheRequest";
        case Moment::AfterTheRequest:
            return "AfterTheRequest";
        default:
            return "AfterTheOwnAnswer";
    }
}

class LateAnswer : public ::testing::TestWithParam<std::tuple<bool, Moment>> {};

TEST_P(LateAnswer, EachSaleGetsItsOwnAndTheFirstIsSettledFromIts) {
    const bool ack = std::get<0>(GetParam());
    const Moment moment = std::get<1>(GetParam());
    Rig rig(ack);
    std::promise<void> lateSent;
    auto late = lateSent.get_future();
    // The register acknowledges it (acknowledged dialogue) once it has read it.
    auto sendLate = [&rig, ack, &lateSent] {
        rig.term.sendMessage("F003", kFirstFinal);
        rig.term.call([&lateSent] { lateSent.set_value(); });
        if (ack) rig.term.expect("AK", "F003");
    };
    // The first sale is taken and never answered in its time.
    rig.term.receiveRequest("F003");
    if (moment == Moment::BeforeTheRequest) rig.term.pause(700);
    if (moment == Moment::BeforeTheRequest) sendLate();
    rig.term.receiveRequest("F003");
    if (moment == Moment::AfterTheRequest) sendLate();
    rig.term.respond("F003", kSecondFinal);
    if (moment == Moment::AfterTheOwnAnswer) sendLate();
    // An echo test after: the late answer is not its answer either.
    rig.term.serve("F00F", {}, kEchoFinal);
    auto& api = rig.open();
    g_postProcess->curTrnsTimeout = 400;

    std::string dc2, dc3;
    api.Payment(kFirstSale, &dc2, &dc3);
    EXPECT_EQ(dc2, "00080004106B");
    EXPECT_EQ(dc3, "");
    if (moment == Moment::BeforeTheRequest) late.wait();
    g_postProcess->curTrnsTimeout = 3000;
    api.Payment(kSecondSale, &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kSecondFinal);
    if (moment == Moment::AfterTheOwnAnswer) late.wait();
    api.EchoTest("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kEchoFinal);
    EXPECT_EQ(rig.finish(), "");

    // Each request went out once.
    int requests = 0;
    for (const auto& f : rig.term.frames()) requests += f.type == "IX" && f.data.size() > 7;
    EXPECT_EQ(requests, 2);

    journal_test::JournalFile db(journal_test::kDefaultPath);
    ASSERT_TRUE(db.ok());
    const auto rows = db.query(
        "SELECT id, result, source, response, resolution, resolved_utc FROM operation ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("result"), "106B");
    EXPECT_EQ(rows[0].at("source"), "library");
    EXPECT_EQ(rows[0].at("response"), kFirstFinal);
    EXPECT_EQ(rows[0].at("resolution"), "late answer from the terminal: 0000");
    EXPECT_NE(rows[0].at("resolved_utc"), "NULL");
    EXPECT_EQ(rows[1].at("response"), kSecondFinal);
    EXPECT_EQ(rows[1].at("resolution"), "NULL");
    EXPECT_EQ(rows[2].at("response"), kEchoFinal);
    EXPECT_EQ(rig.countTraced("CProcess::ReceiveAppli - Reponse tardive de l'operation "
                              "precedente : F003 - " +
                              rows[0].at("id") + " - " + kFirstFinal),
              1);
}

INSTANTIATE_TEST_SUITE_P(EveryMoment, LateAnswer,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Moment::BeforeTheRequest,
                                                              Moment::AfterTheRequest,
                                                              Moment::AfterTheOwnAnswer)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) ? "Acknowledged"
                                                                        : "Plain") +
                                    momentName(std::get<1>(test.param));
                         });

// Acknowledged dialogue: the register's "AK" of the first sale's final is lost, and the terminal
// sends that final again (attempt 2) just after the second sale's request, before acknowledging
// it. It is acknowledged again and set aside: the second sale waits for its own acknowledgement
// and answer.
TEST(RepeatedFinal, IsNeitherTheNextSalesAcknowledgementNorItsAnswer) {
    Rig rig(true);
    rig.term.receiveRequest("F003").sendMessage("F003", kFirstFinal).expect("AK", "F003");
    rig.term.expect("IX", "F003")
        .sendFrame("IX", "FF2F003" + kFirstFinal)
        .expect("AK", "F003")
        .sendAck("F003")
        .respond("F003", kSecondFinal)
        .expectSilence(100);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment(kFirstSale, &dc2, &dc3);
    EXPECT_EQ(dc3, kFirstFinal);
    api.Payment(kSecondSale, &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kSecondFinal);
    EXPECT_EQ(rig.finish(), "");
    const std::vector<std::string> expected = {rig.ix("F003", kFirstSale), rig.ak("F003"),
                                               rig.ix("F003", kSecondSale), rig.ak("F003"),
                                               rig.ak("F003")};
    EXPECT_EQ(rig.sent(), expected);
    EXPECT_TRUE(rig.traced("CProcess::ReceiveAppli - Reponse deja acquittee, repetee : F003"));
}

// Acknowledged dialogue: the cashier's abort is refused ("NK" for F007), and the terminal then
// approves. The refusal is of the abort, not of the payment: the payment ends with the
// approval, which the register acknowledges.
TEST(RefusedAbort, LeavesThePaymentToTheTerminal) {
    Rig rig(true);
    std::promise<void> requestTaken;
    auto taken = requestTaken.get_future();
    rig.term.receiveRequest("F003")
        .call([&requestTaken] { requestTaken.set_value(); })
        .expect("IX", "F007")
        .sendFrame("NK", "F01F0076666")
        .pause(100)
        .respond("F003", dialogue::kApproved)
        .expectSilence(100);
    auto& api = rig.open();
    std::string dc2, dc3, abortResult = "unset";
    std::thread payment([&] { api.Payment(dialogue::kSale, &dc2, &dc3); });
    taken.wait();
    api.Abort("", &abortResult);
    payment.join();
    EXPECT_EQ(abortResult, "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, dialogue::kApproved);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(rig.sent().back(), rig.ak("F003"));
    EXPECT_TRUE(rig.traced("CProcess::ReceiveAppli - Annulation refusee par le TPE"));
}

}  // namespace
