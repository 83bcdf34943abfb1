// Two processes of one working directory paying at once into one journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/journal/JournalFile.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using journal_test::JournalFile;
using peer::TerminalPeer;
using testing_support::Workspace;

namespace {

constexpr int kPayments = 25;
const std::string kApproval = TerminalPeer::result("0000") + "00140003042";

// Port n's process: kPayments payments, each with one receipt line.
pid_t StartTill(int port) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    VESKA_ECR_INTERFACE::API_Interface* api = VESKA_ECR_INTERFACE::newAPI(port);
    std::string dc2, dc3;
    int approved = 0;
    for (int i = 0; i < kPayments; ++i) {
        api->Payment("00040004 100", &dc2, &dc3);
        if (dc2 == "000800040000") ++approved;
    }
    _exit(approved == kPayments ? 0 : 1);
}

void Script(TerminalPeer& term) {
    for (int i = 0; i < kPayments; ++i) term.serve("F003", {{"F006", "00130006Ticket"}}, kApproval);
}

struct Tills {
    Workspace& ws;
    TerminalPeer one, two;

    explicit Tills(Workspace& w) : ws(w) {
        ws.configureLine(one.path(), 0, 0, 1,
                         "[RS232]\ndevicePort2 = COM2\n[COMPORTS]\nCOM2 = " + two.path() + "\n");
        Script(one);
        Script(two);
    }
    // After the tills are forked: a child forked while the terminals' threads run may inherit a
    // lock one of them holds (the allocator's, under the sanitizers) and wait for ever.
    void start() {
        one.start();
        two.start();
    }
};

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SharedJournal, TwoProcessesWritingAtOnceLoseNoRow) {
    Workspace ws;
    Tills tills(ws);
    const pid_t a = StartTill(1);
    const pid_t b = StartTill(2);
    tills.start();
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    EXPECT_EQ(tills.one.finish(20000), "");
    EXPECT_EQ(tills.two.finish(20000), "");

    JournalFile db(journal_test::kDefaultPath);
    ASSERT_EQ(db.integrity(), "ok");
    for (pid_t pid : {a, b}) {
        const std::string where = " WHERE pid = " + std::to_string(pid);
        EXPECT_EQ(db.query("SELECT id FROM operation" + where + " AND result = '0000'").size(),
                  static_cast<size_t>(kPayments));
        EXPECT_EQ(
            db.query("SELECT seq FROM served JOIN operation ON id = operation_id" + where).size(),
            static_cast<size_t>(kPayments));
    }
    EXPECT_EQ(db.query("SELECT id FROM operation WHERE ended_utc IS NULL").size(), 0u);
    EXPECT_TRUE(testing_support::EntriesStartingWith(ws.traceText(), "CJournal::").empty());
}

}  // namespace
