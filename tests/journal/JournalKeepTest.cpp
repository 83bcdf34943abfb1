// What a process removes from the journal when it opens it, as the wall clock moves: never an
// entry in doubt, never one of the last KeepEntries, and by age only when the clock agrees with
// the journal's newest entry.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "journal/Clock.h"
#include "tests/journal/JournalFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using journal_test::JournalFile;
using journal_test::kDefaultPath;
using peer::TerminalPeer;
using testing_support::Workspace;

namespace {

constexpr long long kDay = 86400;

std::atomic<long long> g_offset{0};

struct timespec MovedClock() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += static_cast<time_t>(g_offset.load());
    return now;
}

// Another process opens the journal, its clock offset seconds from the machine's: entries go
// when a process first opens the file. Forked before any thread of the test runs.
void OpenInAnotherProcess(long long offset) {
    g_offset = offset;
    const pid_t child = testing_support::ForkCall([] {
        VESKA_ECR_INTERFACE::delAPI(VESKA_ECR_INTERFACE::newAPI(1));
        return 0;
    });
    EXPECT_EQ(testing_support::WaitChild(child, 20000), 0);
}

// An entry of the fixture, named by its key; its start days before now.
struct Fixture {
    const char* key;
    int daysAgo;
    bool ended;  // its end row is there
    int outcomeUnknown;
    bool settled;
};

// Ten entries, in the order written. The last five (KeepEntries) are "kept-1" to "newest".
const Fixture kEntries[] = {
    {"old-done", 400, true, 0, false},        // goes
    {"old-in-doubt", 400, false, 0, false},   // its process is gone
    {"old-no-answer", 400, true, 1, false},   // ended without the terminal's final answer
    {"old-settled", 400, false, 0, true},     // was in doubt, settled: goes
    {"recent", 1, true, 0, false},            // younger than KeepDays
    {"kept-1", 400, true, 0, false},          // old, but one of the last five
    {"kept-2", 400, true, 0, false},          // the same
    {"kept-3", 1, true, 0, false},            // young anyway
    {"kept-in-doubt", 400, false, 0, false},  // in doubt and one of the last five
    {"newest", 0, true, 0, false},            // what the clock is compared with
};

std::string Stamp(int daysAgo) {
    return "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-" + std::to_string(daysAgo) + " days')";
}

void WriteEntries(const JournalFile& db) {
    const std::string insert =
        "INSERT OR IGNORE INTO operation (entry_key, started_utc, started_local, pid,"
        " process_start, boot_id, port, operation, function, durable, request, ended_utc,"
        " outcome_unknown, resolved_utc) VALUES ";
    for (const Fixture& e : kEntries) {
        const std::string row = "('" + std::string(e.key) + "', " + Stamp(e.daysAgo) +
                                ", '', 1, 1, 'old boot', 'COM1', 'Payment', 'F003', 1, '', " +
                                (e.ended ? Stamp(e.daysAgo) : "NULL") + ", " +
                                std::to_string(e.outcomeUnknown) + ", " +
                                (e.settled ? Stamp(0) : "NULL") + ")";
        ASSERT_TRUE(db.query(insert + row).empty()) << e.key;
        // An entry's row merged again from a fallback record (the process died between the
        // merge and the record's removal) is left out, but uses up an entry number.
        if (std::string(e.key) == "kept-1") {
            ASSERT_TRUE(db.query(insert + row).empty());
        }
    }
    for (const char* key : {"old-done", "old-in-doubt"}) {
        ASSERT_TRUE(db.query("INSERT INTO served SELECT id, 1, started_utc, 'F005', 'display',"
                             " '', '' FROM operation WHERE entry_key = '" +
                             std::string(key) + "'")
                        .empty());
    }
}

std::set<std::string> Left(const JournalFile& db) {
    std::set<std::string> keys;
    for (auto& row : db.query("SELECT entry_key FROM operation")) keys.insert(row["entry_key"]);
    return keys;
}

std::set<std::string> Served(const JournalFile& db) {
    std::set<std::string> keys;
    for (auto& row : db.query("SELECT entry_key FROM served JOIN operation ON id = operation_id"))
        keys.insert(row["entry_key"]);
    return keys;
}

std::set<std::string> All() {
    std::set<std::string> keys;
    for (const Fixture& e : kEntries) keys.insert(e.key);
    return keys;
}

std::set<std::string> AllBut(std::set<std::string> gone) {
    std::set<std::string> keys;
    for (const std::string& key : All())
        if (gone.count(key) == 0) keys.insert(key);
    return keys;
}

struct Open {
    long long clockOffset;  // seconds from the machine's clock
    std::set<std::string> left;
};

struct Case {
    const char* name;
    std::vector<Open> opens;
};

TEST(JournalKeep, OldEntriesGoOnlyWhenTheClockAgrees) {
    const std::set<std::string> agreed = AllBut({"old-done", "old-settled"});
    const Case cases[] = {
        // Three years ahead, the newest entry would be older than KeepDays: the clock jumped.
        // Back to the right time, the old entries go, but never the last ones or those in doubt.
        {"three years ahead, then back", {{3 * 365 * kDay, All()}, {0, agreed}}},
        // Behind the newest entry: the clock went back.
        {"behind the newest entry", {{-2 * kDay, All()}}},
        {"agreeing", {{0, agreed}}},
    };
    // A forked child reads the offset it inherits.
    struct ClockGuard {
        ClockGuard() { journal::SetWallClock(MovedClock); }
        ~ClockGuard() {
            journal::SetWallClock(nullptr);
            g_offset = 0;
        }
    } movedClock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        TerminalPeer term;  // the line newAPI opens; the journal needs no operation on it
        ws.configureLine(term.path(), 0, 0, 255, "[JOURNAL]\nKeepDays = 30\nKeepEntries = 5\n");
        OpenInAnotherProcess(0);
        {
            JournalFile db(kDefaultPath);
            ASSERT_TRUE(db.ok());
            WriteEntries(db);
            ASSERT_EQ(Left(db), All());
        }
        for (size_t i = 0; i < c.opens.size(); ++i) {
            SCOPED_TRACE("open " + std::to_string(i + 1));
            OpenInAnotherProcess(c.opens[i].clockOffset);
            JournalFile db(kDefaultPath);
            EXPECT_EQ(Left(db), c.opens[i].left);
            // An entry's served rows go with it.
            std::set<std::string> served;
            for (const char* key : {"old-done", "old-in-doubt"})
                if (c.opens[i].left.count(key) > 0) served.insert(key);
            EXPECT_EQ(Served(db), served);
        }
    }
}

}  // namespace
