// A journal that cannot be opened or written: every operation still returns its terminal's
// result, and the failure is traced once.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "tests/journal/JournalFile.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"
#include "veska_journal.h"

using peer::TerminalPeer;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

const std::string kFailure = "CJournal::Journal indisponible : ";

// A small file system of this test's own, in a mount namespace of its own so that nothing is
// left mounted if the test dies. False when the machine does not allow it.
bool MountTmpfs(const std::string& dir, const char* options, unsigned long flags = 0) {
    static bool isolated = unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!isolated) return false;
    mkdir(dir.c_str(), 0755);
    return mount("tmpfs", dir.c_str(), "tmpfs", flags, options) == 0;
}

// Writes until the file system is full.
void Fill(const std::string& dir) {
    std::ofstream out(dir + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 100000 && out.write(block.data(), block.size()); ++i) out.flush();
}

// Unmounts what a case mounted before its workspace goes.
struct Unmount {
    std::string dir;
    ~Unmount() {
        for (const char* sub : {"/ro", "/full", "/small"}) umount2((dir + sub).c_str(), MNT_DETACH);
    }
};

struct Fault {
    const char* name;
    // Makes the fault in the workspace and returns the [JOURNAL] section that points at it; ""
    // to skip the case on a machine that cannot make it.
    std::function<std::string(Workspace&)> make;
    // Made after the first operation, when the journal is already open.
    bool afterOpen = false;
};

std::string pathSection(const std::string& path) {
    return "[JOURNAL]\nPath = " + path + "\n";
}

const Fault kFaults[] = {
    {"ReadOnlyFolder",
     [](Workspace& ws) {
         const std::string dir = ws.dir() + "/ro";
         return MountTmpfs(dir, "size=64k", MS_RDONLY) ? pathSection(dir + "/veska.db") : "";
     }},
    {"FullDisk",
     [](Workspace& ws) {
         const std::string dir = ws.dir() + "/full";
         if (!MountTmpfs(dir, "size=64k")) return std::string();
         Fill(dir);
         return pathSection(dir + "/veska.db");
     }},
    {"DiskFillsWhileOpen",
     [](Workspace& ws) {
         const std::string dir = ws.dir() + "/small";
         return MountTmpfs(dir, "size=256k") ? pathSection(dir + "/veska.db") : "";
     },
     true},
    {"CorruptFile",
     [](Workspace&) {
         mkdir("Journal", 0755);
         std::string junk;
         for (int i = 0; i < 400; ++i) junk += "not a database, nothing like one. ";
         testing_support::WriteFile(journal_test::kDefaultPath, junk);
         return std::string("[JOURNAL]\nEnabled = 1\n");
     }},
    {"FolderInItsPlace",
     [](Workspace&) {
         mkdir("Journal", 0755);
         mkdir(journal_test::kDefaultPath, 0755);
         return std::string("[JOURNAL]\nEnabled = 1\n");
     }},
    {"DeviceInItsPlace", [](Workspace&) { return pathSection("/dev/full"); }},
    {"NewerSchema",
     [](Workspace&) {
         mkdir("Journal", 0755);
         journal_test::JournalFile db(journal_test::kDefaultPath, true);
         db.query("PRAGMA user_version = 99");
         return std::string("[JOURNAL]\nEnabled = 1\n");
     }},
};

void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.name;
}

class JournalFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(JournalFaults, EveryOperationStillReturnsItsTerminalsResult) {
    const Fault& fault = GetParam();
    Workspace ws;
    Unmount unmount{ws.dir()};
    TerminalPeer term;
    std::string section = fault.afterOpen ? "" : fault.make(ws);
    if (!fault.afterOpen && section.empty()) GTEST_SKIP() << "cannot make this fault here";
    if (fault.afterOpen) {
        section = fault.make(ws);
        if (section.empty()) GTEST_SKIP() << "cannot make this fault here";
    }
    ws.configureLine(term.path(), 0, 0, 255, section);
    const std::string approved = TerminalPeer::result("0000") + "00140003123";
    std::function<void()> fill = [] {};
    if (fault.afterOpen) {
        const std::string dir = ws.dir() + "/small";
        fill = [dir] { Fill(dir); };
    }
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.serve("F003", {{"F005", "00120005Carte"}, {"F006", "00130006Ticket"}}, approved);
    term.serve("F008", {}, TerminalPeer::result("0042"));
    term.start();

    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    std::string dc2, dc3;
    api->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    fill();
    api->Payment("00040004 100", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, approved);
    VESKA_ECR_INTERFACE::delAPI(api);
    api = VESKA_ECR_INTERFACE::newAPI(1);
    api->Void("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040042");
    EXPECT_EQ(dc3, TerminalPeer::result("0042"));
    VESKA_ECR_INTERFACE::delAPI(api);
    EXPECT_EQ(term.finish(), "");

    auto failures = testing_support::EntriesStartingWith(ws.traceText(), kFailure);
    EXPECT_EQ(failures.size(), 1u) << ws.traceText();
}

INSTANTIATE_TEST_SUITE_P(Faults, JournalFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& test) { return std::string(test.param.name); });

// What the host's interface says about a journal it cannot use.
TEST(JournalFaults, TheHostsInterfaceReportsAJournalItCannotOpen) {
    Workspace ws;
    VESKA_ECR_INTERFACE::Journal missing;
    EXPECT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error(), "");
    EXPECT_TRUE(missing.List().empty());
    EXPECT_EQ(missing.Resolve(1, "note"), VESKA_ECR_INTERFACE::Journal::Failed);
    EXPECT_NE(access("Journal", F_OK), 0) << "reading must not make a journal";

    mkdir("Journal", 0755);
    testing_support::WriteFile(journal_test::kDefaultPath, std::string(3000, 'z'));
    VESKA_ECR_INTERFACE::Journal corrupt;
    EXPECT_FALSE(corrupt.Ok());
    EXPECT_NE(corrupt.Error().find("veska.db"), std::string::npos) << corrupt.Error();
}

}  // namespace
