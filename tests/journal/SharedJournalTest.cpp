// Two processes of one working directory paying at once into one journal, and copies of the
// journal's files taken at random moments meanwhile, as a crash would leave them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPayments = 25;
const std::string kApproval = TerminalPeer::result("0000") + "00140003042";

// Port n's process: kPayments payments, each with one receipt line. It writes a byte on a pipe
// each time a payment has returned to it.
class Till {
  public:
    explicit Till(int port) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = testing_support::ForkCall([&] {
            // A group of its own, whose parent is this test: the group is never orphaned while
            // the test runs, so the kernel never hangs up a till the test has stopped (it does
            // so to a stopped member of an orphaned group, e.g. when the shell that started
            // ctest in the background has gone).
            setpgid(0, 0);
            close(fds[0]);
            run(port, fds[1]);
            return 0;
        });
        close(fds[1]);
        returns_ = fds[0];
        fcntl(returns_, F_SETFL, O_NONBLOCK);
    }
    ~Till() {
        if (!reaped()) wait(0);
        close(returns_);
    }
    Till(const Till&) = delete;
    Till& operator=(const Till&) = delete;

    pid_t pid() const { return pid_; }
    // The payments that have returned so far.
    int returned() {
        char buf[64];
        for (ssize_t n; (n = read(returns_, buf, sizeof buf)) > 0;)
            returned_ += static_cast<int>(n);
        return returned_;
    }
    // Reaped now or before: its id may then belong to another process.
    bool reaped() {
        int st = 0;
        if (status_ == kRunning && pid_ > 0 && waitpid(pid_, &st, WNOHANG) == pid_)
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_ != kRunning;
    }
    // Its exit status; past timeoutMs it is killed and the status is -1.
    int wait(int timeoutMs) {
        if (!reaped()) status_ = testing_support::WaitChild(pid_, timeoutMs);
        return status_;
    }

  private:
    [[noreturn]] static void run(int port, int returns) {
        VESKA_ECR_INTERFACE::API_Interface* api = VESKA_ECR_INTERFACE::newAPI(port);
        std::string dc2, dc3;
        int approved = 0;
        for (int i = 0; i < kPayments; ++i) {
            api->Payment("00040004 100", &dc2, &dc3);
            if (dc2 == "000800040000") ++approved;
            if (write(returns, "r", 1) != 1) _exit(3);
        }
        _exit(approved == kPayments ? 0 : 1);
    }

    static constexpr int kRunning = -2;
    pid_t pid_ = -1;
    int returns_ = -1;
    int returned_ = 0;
    int status_ = kRunning;
};

void Script(TerminalPeer& term) {
    for (int i = 0; i < kPayments; ++i) term.serve("F003", {{"F006", "00130006Ticket"}}, kApproval);
}

// The payment requests the terminal has read so far.
int RequestsOnTheLine(const TerminalPeer& term) {
    int n = 0;
    for (const auto& f : term.frames())
        if (f.type == "IX" && f.data.size() >= 7 && f.data.compare(3, 4, "F003") == 0) ++n;
    return n;
}

// The two terminals, and the two tills forked before the terminals' threads start: a child
// forked while they run may inherit a lock one of them holds (the allocator's, under the
// sanitizers) and wait for ever.
struct Tills {
    TerminalPeer one, two;
    std::unique_ptr<Till> first, second;

    explicit Tills(Workspace& ws) {
        ws.configureLine(one.path(), 0, 0, 1,
                         "[RS232]\ndevicePort2 = COM2\n[COMPORTS]\nCOM2 = " + two.path() + "\n");
        Script(one);
        Script(two);
        first = std::make_unique<Till>(1);
        second = std::make_unique<Till>(2);
        one.start();
        two.start();
    }
    bool running() { return !first->reaped() || !second->reaped(); }
    void finish() {
        EXPECT_EQ(first->wait(20000), 0);
        EXPECT_EQ(second->wait(20000), 0);
        EXPECT_EQ(one.finish(20000), "");
        EXPECT_EQ(two.finish(20000), "");
    }
};

TEST(SharedJournal, TwoProcessesWritingAtOnceLoseNoRow) {
    Workspace ws;
    Tills tills(ws);
    tills.finish();

    // A row that waited past the busy time-out went to its till's fallback record: reading
    // through the library merges the records of the tills, gone by now.
    { VESKA_ECR_INTERFACE::Journal merged; }
    JournalFile db(journal_test::kDefaultPath);
    ASSERT_EQ(db.integrity(), "ok");
    for (pid_t pid : {tills.first->pid(), tills.second->pid()}) {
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

// A copy of the journal's files, and what the line and the host had seen when it was taken.
struct Image {
    std::string file;
    std::map<std::string, int> requests;  // per terminal's line: payment requests it read
    std::map<std::string, int> returned;  // per line: payments returned to their till
};

// Taken while both tills stand still, so the three files are of one moment: what a crash at that
// moment leaves. False before the journal exists.
bool TakeImage(Tills& tills, int n, Image* image) {
    namespace fs = std::filesystem;
    const std::string db = journal_test::kDefaultPath;
    std::vector<pid_t> stopped;
    for (Till* t : {tills.first.get(), tills.second.get()})
        if (!t->reaped()) stopped.push_back(t->pid());
    for (pid_t p : stopped) kill(p, SIGSTOP);
    // A stop takes effect on the way out of the kernel: wait until both are still (or gone; the
    // exit stays to be reaped).
    for (pid_t p : stopped) {
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(p), &info, WSTOPPED | WEXITED | WNOWAIT);
    }
    image->file = "image" + std::to_string(n) + ".db";
    std::error_code ec;
    bool copied = fs::copy_file(db, image->file, fs::copy_options::overwrite_existing, ec);
    for (const char* side : {"-wal", "-shm"}) {
        fs::remove(image->file + side, ec);
        if (copied && fs::exists(db + side, ec))
            copied = fs::copy_file(db + side, image->file + side, ec);
    }
    // The rows a till could not write at once wait in its fallback record: part of the image.
    const std::string record = std::string(fs::path(db).filename()) + ".fallback-";
    for (const auto& f : fs::directory_iterator(fs::path(db).parent_path(), ec)) {
        const std::string name = f.path().filename();
        if (copied && name.rfind(record, 0) == 0)
            fs::copy_file(f.path(), image->file + name.substr(name.find(".fallback-")),
                          fs::copy_options::overwrite_existing, ec);
    }
    // Counted while still stopped: whatever the terminal has read was sent before the stop.
    image->requests = {{tills.one.path(), RequestsOnTheLine(tills.one)},
                       {tills.two.path(), RequestsOnTheLine(tills.two)}};
    image->returned = {{tills.one.path(), tills.first->returned()},
                       {tills.two.path(), tills.second->returned()}};
    for (pid_t p : stopped) kill(p, SIGCONT);
    return copied;
}

size_t Count(const JournalFile& db, const std::string& sql) {
    return db.query(sql).size();
}

TEST(SharedJournal, ACopyTakenAtAnyMomentOpensAndIsConsistent) {
    Workspace ws;
    Tills tills(ws);
    std::mt19937 random(std::random_device{}());
    std::vector<Image> images;
    for (int n = 0; tills.running() && images.size() < 200; ++n) {
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(100, 3000)(random)));
        Image image;
        if (TakeImage(tills, n, &image)) images.push_back(image);
    }
    tills.finish();
    ASSERT_FALSE(images.empty());

    std::set<std::string> started, ended;  // in the image before: never lost in a later one
    int midRun = 0;
    for (const Image& image : images) {
        SCOPED_TRACE(image.file);
        // Reading through the library merges the records of the tills, gone by now.
        { VESKA_ECR_INTERFACE::Journal merged(image.file); }
        JournalFile db(image.file);
        ASSERT_TRUE(db.ok());
        ASSERT_EQ(db.integrity(), "ok");
        EXPECT_EQ(db.query("PRAGMA user_version")[0]["user_version"], "2");
        // An end row is whole, and every served row belongs to an entry.
        EXPECT_EQ(Count(db,
                        "SELECT id FROM operation WHERE ended_utc IS NOT NULL AND"
                        " (ended_local IS NULL OR duration_ms IS NULL OR result IS NULL"
                        " OR source IS NULL OR response IS NULL)"),
                  0u);
        EXPECT_EQ(
            Count(db,
                  "SELECT seq FROM served WHERE operation_id NOT IN (SELECT id FROM operation)"),
            0u);
        int sent = 0;
        for (const auto& [line, requests] : image.requests) {
            sent += requests;
            auto rows =
                db.query("SELECT ended_utc FROM operation WHERE function = 'F003' AND port = '" +
                         line + "'");
            size_t done = 0;
            for (auto& r : rows) done += r["ended_utc"] != "NULL";
            // The start row was on the disk before its request went on the line, and the end
            // row before the payment returned.
            EXPECT_GE(rows.size(), static_cast<size_t>(requests)) << line;
            EXPECT_GE(done, static_cast<size_t>(image.returned.at(line))) << line;
            EXPECT_LE(rows.size() - done, 1u) << "one payment at a time on " << line;
        }
        midRun += sent > 0 && sent < 2 * kPayments;
        std::set<std::string> now, nowEnded;
        // By key: an entry merged from a record is numbered when it is merged, in each image anew.
        for (auto& row : db.query("SELECT entry_key AS id, ended_utc FROM operation")) {
            now.insert(row["id"]);
            if (row["ended_utc"] != "NULL") nowEnded.insert(row["id"]);
        }
        for (const std::string& id : started) EXPECT_EQ(now.count(id), 1u) << "entry " << id;
        for (const std::string& id : ended) EXPECT_EQ(nowEnded.count(id), 1u) << "entry " << id;
        started = now;
        ended = nowEnded;
    }
    EXPECT_GT(midRun, 0) << "no image taken while payments ran";
}

}  // namespace
