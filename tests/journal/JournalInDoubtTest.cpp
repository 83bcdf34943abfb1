// An operation whose process died before its end row: newAPI traces it, the host lists it and
// settles it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/journal/JournalFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"
#include "veska_api_c.h"
#include "veska_journal.h"

using peer::TerminalPeer;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;
using VESKA_ECR_INTERFACE::Journal;

namespace {

int g_signal = -1;

// Tells the test it is in the display callback, then waits to be killed.
int stopInDisplay(std::string*) {
    char c = 'd';
    if (write(g_signal, &c, 1) != 1) _exit(3);
    for (;;) pause();
}

bool awaitByte(int fd, int ms) {
    struct pollfd p {
        fd, POLLIN, 0
    };
    char c;
    return poll(&p, 1, ms) == 1 && read(fd, &c, 1) == 1;
}

// A payment whose host is still in its display callback: the child process, and a pipe that
// says it got there. Made before the terminal's thread starts: a child forked while another
// thread runs may inherit a lock that thread holds (the allocator's) and wait for ever.
struct StuckPayment {
    pid_t pid = -1;
    int from = -1;

    explicit StuckPayment(const std::string& request) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = testing_support::ForkCall([&] {
            close(fds[0]);
            g_signal = fds[1];
            API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
            api->setDisplayFunction(stopInDisplay);
            std::string dc2, dc3;
            api->Payment(request, &dc2, &dc3);
            return 2;
        });
        close(fds[1]);
        from = fds[0];
    }
    void kill() {
        ::kill(pid, SIGKILL);
        testing_support::WaitChild(pid, 5000);
        close(from);
    }
};

TEST(JournalInDoubt, APaymentWhoseProcessDiedIsInDoubtUntilSettled) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.receiveRequest("F003").sendMessage("F005", "00120005Carte");
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    StuckPayment child(
        "00040004 100"
        "00140016" +
        journal_test::kCard);
    term.start();
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(awaitByte(child.from, 5000));
    {
        // Still at it: running, not in doubt.
        Journal journal;
        ASSERT_TRUE(journal.Ok()) << journal.Error();
        auto all = journal.List();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].state, "running");
        EXPECT_TRUE(journal.InDoubt().empty());
    }
    child.kill();

    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    std::string dc2, dc3;
    api->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(term.finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);
    auto traced =
        testing_support::EntriesStartingWith(ws.traceText(), "CJournal::Operation incertaine : ");
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].rfind("CJournal::Operation incertaine : 1 - Payment F003 - ", 0), 0u);
    EXPECT_NE(traced[0].find(" - pid " + std::to_string(child.pid) + " - " + term.path()),
              std::string::npos)
        << traced[0];

    Journal journal;
    auto doubt = journal.InDoubt();
    ASSERT_EQ(doubt.size(), 1u);
    const long long id = doubt[0].id;
    EXPECT_EQ(doubt[0].state, "in-doubt");
    EXPECT_EQ(doubt[0].ended, "");
    EXPECT_EQ(doubt[0].durationMs, -1);
    EXPECT_EQ(doubt[0].request,
              "00040004 100"
              "00140016" +
                  journal_test::kMaskedCard);

    const long long echo = journal.List().back().id;
    EXPECT_EQ(journal.Resolve(echo, "nothing to settle"), Journal::NotInDoubt);
    EXPECT_EQ(journal.Resolve(9999, "no such entry"), Journal::NotFound);
    EXPECT_EQ(journal.Resolve(id, "approved on the terminal; card " + journal_test::kCard),
              Journal::Resolved);
    EXPECT_EQ(journal.Resolve(id, "twice"), Journal::NotInDoubt);
    EXPECT_TRUE(journal.InDoubt().empty());

    VESKA_ECR_INTERFACE::JournalEntry entry;
    ASSERT_TRUE(journal.Entry(id, &entry));
    EXPECT_EQ(entry.state, "resolved");
    EXPECT_EQ(entry.note, "approved on the terminal; card " + journal_test::kMaskedCard);
    EXPECT_NE(entry.resolved, "");

    // Settled: the next newAPI has nothing to report.
    ws.removeTrace();
    api = VESKA_ECR_INTERFACE::newAPI(1);
    VESKA_ECR_INTERFACE::delAPI(api);
    EXPECT_TRUE(testing_support::EntriesStartingWith(ws.traceText(), "CJournal::").empty());
}

// The same through the C interface: one line an entry, fields separated by tabs.
TEST(JournalInDoubt, TheCInterfaceListsAndSettles) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.receiveRequest("F003").sendMessage("F005", "00120005Carte");
    StuckPayment child("00040004 100");
    term.start();
    ASSERT_TRUE(awaitByte(child.from, 5000));
    child.kill();
    EXPECT_EQ(term.finish(), "");

    char* list = nullptr;
    ASSERT_EQ(VESKA_journalInDoubt(&list), VESKA_OK);
    ASSERT_NE(list, nullptr);
    const std::string text = list;
    VESKA_freeString(list);
    EXPECT_EQ(text.rfind("1\tPayment\tF003\t", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_NE(text.find("\t00040004 100\n"), std::string::npos) << text;

    EXPECT_EQ(VESKA_journalResolve(1, nullptr), VESKA_E_ARGUMENT);
    EXPECT_EQ(VESKA_journalResolve(2, "no such"), VESKA_E_NOT_FOUND);
    EXPECT_EQ(VESKA_journalResolve(1, "declined, asked the terminal"), VESKA_OK);
    EXPECT_EQ(VESKA_journalResolve(1, "again"), VESKA_E_NOT_FOUND);
    ASSERT_EQ(VESKA_journalInDoubt(&list), VESKA_OK);
    EXPECT_STREQ(list, "");
    VESKA_freeString(list);
}

}  // namespace
