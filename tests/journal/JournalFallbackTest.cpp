// A journal the database cannot take at once: the payment goes on at once, its rows go to the
// process's fallback record, the host is told, and the next writer that can merges them. Each
// case makes its fault, runs a payment, mends the fault and runs one more operation.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "journal/CJournal.h"
#include "tests/journal/JournalFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"
#include "veska_journal.h"

using journal_test::JournalFile;
using peer::TerminalPeer;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

const std::string kFallbackLine = "CJournal::Journal en secours : ";
const std::string kLostLine = "CJournal::Entree perdue : ";
const std::string kApproved = TerminalPeer::result("0000") + "00140003123";

bool Isolate() {
    static bool isolated = unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return isolated;
}

void Fill(const std::string& dir) {
    std::ofstream out(dir + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 100000 && out.write(block.data(), block.size()); ++i) out.flush();
}

// Makes the journal with an operation of another process, forked before any thread starts.
void MakeJournal() {
    const pid_t maker = testing_support::ForkCall([] {
        VESKA_ECR_INTERFACE::delAPI(VESKA_ECR_INTERFACE::newAPI(1));
        return 0;
    });
    testing_support::WaitChild(maker, 20000);
}

struct Fault {
    const char* name;
    std::string path = journal_test::kDefaultPath;
    // Made before newAPI (atStart) or once the journal is open; false to skip the case.
    std::function<bool(Workspace&, std::unique_ptr<JournalFile>&)> make;
    std::function<void(Workspace&, std::unique_ptr<JournalFile>&)> mend;
    bool atStart = false;
    bool nowhere = false;  // the record cannot be made either: the row goes to the trace
    bool paymentInRecord = true;
};

const Fault kFaults[] = {
    {"LockHeldDuringPayment", journal_test::kDefaultPath,
     [](Workspace&, std::unique_ptr<JournalFile>& holder) {
         holder = std::make_unique<JournalFile>(journal_test::kDefaultPath);
         holder->query("BEGIN IMMEDIATE");
         holder->query("UPDATE operation SET port = port WHERE id = 0");
         return true;
     },
     [](Workspace&, std::unique_ptr<JournalFile>& holder) {
         holder->query("COMMIT");
         holder.reset();
     }},
    {"LockHeldAtStart", journal_test::kDefaultPath,
     [](Workspace&, std::unique_ptr<JournalFile>& holder) {
         MakeJournal();
         holder = std::make_unique<JournalFile>(journal_test::kDefaultPath);
         holder->query("BEGIN IMMEDIATE");
         holder->query("UPDATE operation SET port = port WHERE id = 0");
         return true;
     },
     [](Workspace&, std::unique_ptr<JournalFile>& holder) {
         holder->query("COMMIT");
         holder.reset();
     },
     true},
    {"DamagedFile", journal_test::kDefaultPath,
     [](Workspace&, std::unique_ptr<JournalFile>&) {
         mkdir("Journal", 0755);
         std::string junk;
         for (int i = 0; i < 400; ++i) junk += "not a database, nothing like one. ";
         testing_support::WriteFile(journal_test::kDefaultPath, junk);
         return true;
     },
     [](Workspace&, std::unique_ptr<JournalFile>&) {
         // What the doctor says to do: the damaged file moved aside.
         std::rename(journal_test::kDefaultPath, "Journal/damaged.db");
     },
     true},
    {"DiskFull", "small/veska.db",
     [](Workspace& ws, std::unique_ptr<JournalFile>&) {
         Fill(ws.dir() + "/small");
         return true;
     },
     [](Workspace& ws, std::unique_ptr<JournalFile>&) {
         unlink((ws.dir() + "/small/filler").c_str());
     },
     // The echo test's row goes to the record in the space kept for it; the payment's merge
     // then finds the room the record left and writes the payment at once.
     false, false, false},
    // The journal made on a writable mount, then named through a read-only one: nothing can be
    // made beside it either.
    {"ReadOnlyFolder", "ro/veska.db",
     [](Workspace& ws, std::unique_ptr<JournalFile>&) {
         const std::string ro = ws.dir() + "/ro";
         mkdir(ro.c_str(), 0755);
         { JournalFile made(ws.dir() + "/small/veska.db", true); }
         return mount((ws.dir() + "/small").c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
     },
     [](Workspace& ws, std::unique_ptr<JournalFile>&) {
         umount2((ws.dir() + "/ro").c_str(), MNT_DETACH);
     },
     true, true},
};

void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.name;
}

class JournalFallback : public ::testing::TestWithParam<Fault> {};

TEST_P(JournalFallback, ThePaymentIsRecordedAndFoundAfterTheMerge) {
    const Fault& fault = GetParam();
    Workspace ws;
    const std::string small = ws.dir() + "/small";
    struct Unmount {
        std::string dir;
        ~Unmount() {
            umount2((dir + "/../ro").c_str(), MNT_DETACH);
            umount2(dir.c_str(), MNT_DETACH);
        }
    } unmount{small};
    if (fault.path.rfind("small/", 0) == 0 || fault.path.rfind("ro/", 0) == 0) {
        mkdir(small.c_str(), 0755);
        if (!Isolate() || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small file system here";
    }
    TerminalPeer term;
    ws.configureLine(term.path(), 0, 0, 255, "[JOURNAL]\nPath = " + fault.path + "\n");
    std::unique_ptr<JournalFile> holder;
    if (fault.atStart && !fault.make(ws, holder)) GTEST_SKIP() << "cannot make this fault here";
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.serve("F003", {{"F005", "00120005Carte"}}, kApproved);
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.start();

    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    std::string dc2, dc3;
    const bool made = fault.atStart || fault.make(ws, holder);
    api->EchoTest("", &dc2, &dc3);
    if (!made) {
        VESKA_ECR_INTERFACE::delAPI(api);
        term.finish(1);
        GTEST_SKIP() << "cannot make this fault here";
    }
    journal::CJournal& j = journal::CJournal::Get();
    api->Payment("00040004 100", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    // The host is told: on the operation, and in the trace at the default level.
    EXPECT_EQ(j.Degraded(), fault.paymentInRecord);
    EXPECT_EQ(testing_support::EntriesStartingWith(ws.traceText(), kFallbackLine).size(), 1u)
        << ws.traceText();
    const auto lost = testing_support::EntriesStartingWith(ws.traceText(), kLostLine);
    if (fault.nowhere) {
        // Nowhere on that disk: the rows are in the trace, masked like the rest of it.
        EXPECT_TRUE(j.Degraded());
        ASSERT_GE(lost.size(), 2u);
        EXPECT_NE(lost[1].find("Payment | F003"), std::string::npos) << lost[1];
        api->EchoTest("", &dc2, &dc3);
        fault.mend(ws, holder);
        VESKA_ECR_INTERFACE::delAPI(api);
        EXPECT_EQ(term.finish(), "");
        return;
    }
    EXPECT_TRUE(lost.empty()) << ws.traceText();

    fault.mend(ws, holder);
    VESKA_ECR_INTERFACE::delAPI(api);
    api = VESKA_ECR_INTERFACE::newAPI(1);
    api->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    VESKA_ECR_INTERFACE::delAPI(api);
    EXPECT_EQ(term.finish(), "");
    EXPECT_FALSE(j.Degraded());

    JournalFile db(fault.path);
    ASSERT_TRUE(db.ok());
    auto payment = db.query(
        "SELECT ended_utc, result, source, response, fallback FROM operation WHERE function ="
        " 'F003'");
    ASSERT_EQ(payment.size(), 1u);
    EXPECT_EQ(payment[0]["result"], "0000");
    EXPECT_EQ(payment[0]["source"], "terminal");
    EXPECT_EQ(payment[0]["response"], kApproved);
    EXPECT_EQ(payment[0]["fallback"], fault.paymentInRecord ? "1" : "0");
    // Every operation is there, the echo test of the fault's moment too.
    EXPECT_EQ(db.query("SELECT id FROM operation WHERE function = 'F00F'").size(), 2u);
    EXPECT_GE(db.query("SELECT id FROM operation WHERE fallback = 1").size(), 1u);
    EXPECT_EQ(db.query("SELECT kind FROM served").size(), 1u);
    // Merged once: nothing is left waiting, and nothing is there twice.
    for (const auto& f :
         std::filesystem::directory_iterator(std::filesystem::path(fault.path).parent_path()))
        EXPECT_EQ(f.path().string().find(".fallback-"), std::string::npos) << f.path();
}

INSTANTIATE_TEST_SUITE_P(Faults, JournalFallback, ::testing::ValuesIn(kFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// A process made by fork records its own operations on a connection of its own.
TEST(JournalFallback, AForkedChildRecordsItsOwnPayment) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F003", {}, kApproved);
    VESKA_ECR_INTERFACE::delAPI(VESKA_ECR_INTERFACE::newAPI(1));  // the journal open here
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Forked before the terminal's thread starts; the child waits for it.
    const pid_t child = testing_support::ForkCall([&] {
        char c;
        if (read(go[0], &c, 1) != 1) return 2;
        API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
        std::string dc2, dc3;
        api->Payment("00040004 100", &dc2, &dc3);
        VESKA_ECR_INTERFACE::delAPI(api);
        return dc2 == "000800040000" ? 0 : 1;
    });
    term.start();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    EXPECT_EQ(testing_support::WaitChild(child, 20000), 0);
    EXPECT_EQ(term.finish(), "");
    JournalFile db(journal_test::kDefaultPath);
    auto rows = db.query("SELECT pid, result FROM operation WHERE function = 'F003'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pid"], std::to_string(child));
    EXPECT_EQ(rows[0]["result"], "0000");
}

}  // namespace
