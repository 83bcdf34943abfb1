// The host killed with SIGKILL at each moment of a payment, in both dialogues, many times over
// one journal: after each kill the file is sound and the entry is in the state the moment
// implies, "in doubt" until the end row is on the disk, then "done" with the terminal's result.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <random>
#include <string>

#include "tests/journal/JournalFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"
#include "veska_journal.h"

using peer::TerminalPeer;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;
using VESKA_ECR_INTERFACE::Journal;

namespace {

constexpr int kRuns = 6;
const std::string kSale = "00040004 100";
const std::string kApproval = TerminalPeer::result("0000") + "00140003042";

enum class Moment { BeforeRequest, AfterRequest, InDisplay, AfterResponse, AfterReturn };

struct Case {
    Moment moment;
    bool ack;
};

int g_signal = -1;

void signalParent() {
    char c = 's';
    if (write(g_signal, &c, 1) != 1) _exit(3);
}

int waitInDisplay(std::string*) {
    signalParent();
    for (;;) pause();
}

int onPrint(std::string*) {
    return 0;
}

bool awaitByte(int fd, int ms) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    char c;
    return poll(&p, 1, ms) == 1 && read(fd, &c, 1) == 1;
}

// The host: one payment, then it tells the test it returned and waits to be killed.
[[noreturn]] void RunHost(int signal) {
    g_signal = signal;
    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    api->setDisplayFunction(waitInDisplay);
    api->setPrintFunction(onPrint);
    std::string dc2, dc3;
    api->Payment(kSale, &dc2, &dc3);
    signalParent();
    for (;;) pause();
}

class CrashTable : public ::testing::TestWithParam<Case> {};

TEST_P(CrashTable, TheJournalIsSoundAndTheEntryInTheStateOfTheMoment) {
    const Case c = GetParam();
    Workspace ws;
    std::mt19937 random(std::random_device{}());
    int done = 0, inDoubt = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A terminal of its own each run: a killed host leaves its line in exclusive mode.
        TerminalPeer term(c.ack);
        ws.configureLine(term.path(), c.ack ? 1 : 0);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t host = testing_support::ForkCall([&] {
            close(fds[0]);
            RunHost(fds[1]);
            return 0;
        });
        ASSERT_GT(host, 0);
        close(fds[1]);
        const int from = fds[0];
        auto killHost = [host] { kill(host, SIGKILL); };
        auto killOnSignal = [from, host] {
            if (awaitByte(from, 5000)) kill(host, SIGKILL);
        };
        const int delayUs = std::uniform_int_distribution<int>(0, 20000)(random);
        switch (c.moment) {
            case Moment::BeforeRequest:
                term.call([delayUs] { usleep(static_cast<useconds_t>(delayUs)); }).call(killHost);
                break;
            case Moment::AfterRequest:
                term.expect("IX", "F003").call(killHost);
                break;
            case Moment::InDisplay:
                term.receiveRequest("F003")
                    .request({"F006", "00130006Ticket"})
                    .sendMessage("F005", "00120005Carte")
                    .call(killOnSignal);
                break;
            case Moment::AfterResponse:
                term.receiveRequest("F003")
                    .sendMessage("F003", kApproval)
                    .call([delayUs] { usleep(static_cast<useconds_t>(delayUs / 10)); })
                    .call(killHost);
                break;
            case Moment::AfterReturn:
                term.serve("F003", {}, kApproval).call(killOnSignal);
                break;
        }
        term.start();
        EXPECT_EQ(term.finish(10000), "") << "run " << run;
        kill(host, SIGKILL);
        testing_support::WaitChild(host, 5000);
        close(from);

        journal_test::JournalFile db(journal_test::kDefaultPath);
        if (c.moment == Moment::BeforeRequest && !db.ok()) continue;  // killed before it opened
        ASSERT_TRUE(db.ok());
        ASSERT_EQ(db.integrity(), "ok") << "run " << run;
        auto rows = db.query(
            "SELECT id, pid, ended_utc, result, source, response FROM operation"
            " WHERE pid = " +
            std::to_string(host));
        // The file is put in place whole: a kill while it is made leaves none.
        ASSERT_TRUE(rows.empty() || rows[0].count("error") == 0) << rows[0]["error"];
        if (c.moment == Moment::BeforeRequest && rows.empty()) continue;
        // The start row was durable before the request went on the line.
        ASSERT_EQ(rows.size(), 1u) << "run " << run;
        Journal journal;
        VESKA_ECR_INTERFACE::JournalEntry entry;
        ASSERT_TRUE(journal.Entry(std::stoll(rows[0]["id"]), &entry));
        if (entry.state == "done") {
            ++done;
            EXPECT_EQ(entry.result, "0000");
            EXPECT_EQ(entry.source, "terminal");
            EXPECT_EQ(entry.response, kApproval);
        } else {
            ++inDoubt;
            EXPECT_EQ(entry.state, "in-doubt");
            EXPECT_EQ(entry.ended, "");
        }
        if (c.moment == Moment::InDisplay) {
            // The print served before the display, the display not yet.
            ASSERT_EQ(entry.served.size(), 1u);
            EXPECT_EQ(entry.served[0].kind, "print");
        }
    }
    switch (c.moment) {
        case Moment::BeforeRequest:
        case Moment::AfterRequest:
        case Moment::InDisplay:
            EXPECT_EQ(done, 0);
            break;
        case Moment::AfterResponse:
            break;  // either, as the kill races the end row
        case Moment::AfterReturn:
            EXPECT_EQ(inDoubt, 0);
            EXPECT_EQ(done, kRuns);
            break;
    }
    // Every entry of every run is still there and still sound.
    journal_test::JournalFile db(journal_test::kDefaultPath);
    if (db.ok()) {
        EXPECT_EQ(db.integrity(), "ok");
    }
}

const char* const kMomentNames[] = {"BeforeRequest", "AfterRequest", "InDisplay", "AfterResponse",
                                    "AfterReturn"};

INSTANTIATE_TEST_SUITE_P(
    Moments, CrashTable,
    ::testing::Values(Case{Moment::BeforeRequest, false}, Case{Moment::BeforeRequest, true},
                      Case{Moment::AfterRequest, false}, Case{Moment::AfterRequest, true},
                      Case{Moment::InDisplay, false}, Case{Moment::InDisplay, true},
                      Case{Moment::AfterResponse, false}, Case{Moment::AfterResponse, true},
                      Case{Moment::AfterReturn, false}, Case{Moment::AfterReturn, true}),
    [](const auto& test) {
        return std::string(kMomentNames[static_cast<int>(test.param.moment)]) +
               (test.param.ack ? "Acknowledged" : "Plain");
    });

}  // namespace
