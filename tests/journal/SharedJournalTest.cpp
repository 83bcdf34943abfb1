// Two processes of one working directory paying at once into one journal, and copies of the
// journal's files taken at random moments meanwhile, as a crash would leave them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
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

// A copy of the database and its write-ahead log taken while both writers stand still.
std::string TakeImage(const std::vector<pid_t>& writers, int n) {
    for (pid_t w : writers) kill(w, SIGSTOP);
    const std::string image = "image" + std::to_string(n) + ".db";
    std::error_code ec;
    namespace fs = std::filesystem;
    fs::copy_file(journal_test::kDefaultPath, image, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::copy_file(std::string(journal_test::kDefaultPath) + "-wal", image + "-wal",
                      fs::copy_options::overwrite_existing, ec);
    for (pid_t w : writers) kill(w, SIGCONT);
    return ec ? std::string() : image;
}

TEST(SharedJournal, ACopyTakenAtAnyMomentOpensAndIsConsistent) {
    Workspace ws;
    Tills tills(ws);
    const std::vector<pid_t> writers = {StartTill(1), StartTill(2)};
    std::mt19937 random(std::random_device{}());
    std::vector<std::string> images;
    // From the moment the file is there until both writers are done, however slow the machine.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (access(journal_test::kDefaultPath, F_OK) != 0 &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<int> status(writers.size(), -1);
    for (int n = 0; images.size() < 60 && std::chrono::steady_clock::now() < giveUp; ++n) {
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(200, 5000)(random)));
        // Only writers not yet reaped are stopped: a reaped one's id may belong to anyone.
        std::vector<pid_t> running;
        for (size_t i = 0; i < writers.size(); ++i) {
            int st = 0;
            if (status[i] < 0 && waitpid(writers[i], &st, WNOHANG) == writers[i])
                status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
            if (status[i] < 0) running.push_back(writers[i]);
        }
        if (running.empty()) break;
        const std::string image = TakeImage(running, n);
        if (!image.empty()) images.push_back(image);
    }
    for (size_t i = 0; i < writers.size(); ++i)
        EXPECT_EQ(status[i] < 0 ? Wait(writers[i]) : status[i], 0);
    EXPECT_EQ(tills.one.finish(20000), "");
    EXPECT_EQ(tills.two.finish(20000), "");
    ASSERT_FALSE(images.empty());

    std::set<std::string> ended;  // entries ended in an earlier image never lose their end row
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        JournalFile db(image);
        ASSERT_TRUE(db.ok());
        ASSERT_EQ(db.integrity(), "ok");
        EXPECT_EQ(db.query("PRAGMA user_version")[0]["user_version"], "1");
        EXPECT_EQ(db.query("SELECT id FROM operation WHERE ended_utc IS NOT NULL AND"
                           " (result IS NULL OR source IS NULL OR duration_ms IS NULL)")
                      .size(),
                  0u);
        EXPECT_EQ(
            db.query("SELECT seq FROM served WHERE operation_id NOT IN (SELECT id FROM operation)")
                .size(),
            0u);
        std::set<std::string> now;
        for (auto& row : db.query("SELECT id FROM operation WHERE ended_utc IS NOT NULL"))
            now.insert(row["id"]);
        for (const std::string& id : ended) EXPECT_EQ(now.count(id), 1u) << "entry " << id;
        ended = now;
    }
}

}  // namespace
