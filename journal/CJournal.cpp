#include "journal/CJournal.h"

#include <limits.h>
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "journal/JournalReader.h"
#include "journal/Rows.h"
#include "journal/Statement.h"
#include "journal/Timestamps.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"
#include "tracing/TraceTexts.h"

namespace text = tracing::text;

namespace journal {

namespace {

constexpr const char* kPrefix = text::kJournalPrefix;

std::string CurrentDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

const char* const kIdOfKey = "SELECT id FROM operation WHERE entry_key = ?1";

}  // namespace

// A process made by fork records its own operations: no thread of the parent holds the journal
// at the moment of the fork, and the child opens its own connection and record.
struct ForkHandlers {
    static void prepare() { CJournal::Get().mutex_.lock(); }
    static void parent() { CJournal::Get().mutex_.unlock(); }
    static void child() { CJournal::Get().mutex_.unlock(); }
};

CJournal::CJournal() {
    pthread_atfork(ForkHandlers::prepare, ForkHandlers::parent, ForkHandlers::child);
}

CJournal& CJournal::Get() {
    static CJournal* journal = new CJournal();  // never destroyed: operations may run at exit
    return *journal;
}

std::string CJournal::Kind(const std::string& fct) {
    if (fct == "F005") return "display";
    if (fct == "F006") return "print";
    if (fct == "F004") return "input";
    if (fct == "F016") return "intermediate";
    if (fct == "F007") return "abort";
    return fct;
}

void CJournal::report(const std::string& what) {
    if (problem_.empty()) problem_ = what;
    if (reported_) return;
    reported_ = true;
    g_tracer->Trace(kPrefix, text::kJournalUnavailable, path_ + " - " + what, 255);
}

void CJournal::degrade(const std::string& why) {
    report(why);
    problem_ = why;
    if (degraded_) return;
    degraded_ = true;
    g_tracer->Trace(kPrefix, text::kJournalFallback,
                    path_ + " - " + why + " - " + FallbackRecord::PathFor(where_, self_), 1);
}

std::string CJournal::keyOf(uint64_t serial) const {
    return self_.bootId + ":" + Decimal(static_cast<long long>(self_.pid)) + ":" +
           Decimal(static_cast<long long>(self_.startTicks)) + ":" +
           Decimal(static_cast<long long>(serial));
}

void CJournal::afterFork() {
    db_.abandon();
    fallback_.Abandon();
    self_ = ProcessIdentity::Current();
    openedBy_ = getpid();
    degraded_ = false;
    lost_ = false;
    reported_ = false;
}

bool CJournal::open() {
    if (!db_.open(where_, true)) {
        report(db_.error());
        if (problem_ != db_.error()) problem_ = db_.error();
        return false;
    }
    problem_.clear();
    lost_ = false;
    FallbackRecord::Reserve(where_);
    // What processes that are gone left in their records.
    const size_t merged = rows::MergeGone(db_, where_, self_);
    if (merged > 0)
        g_tracer->Trace(kPrefix, text::kJournalMerged,
                        where_ + " - " + Decimal(static_cast<long long>(merged)) + " rows", 255);
    return true;
}

bool CJournal::ready(bool mayOpen) {
    if (!enabled_) return false;
    if (openedBy_ != getpid()) afterFork();
    if (!db_.isOpen() && mayOpen) open();
    return db_.isOpen();
}

void CJournal::Configure(bool enabled, const std::string& path, int keepDays, int keepEntries) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (openedBy_ != getpid()) afterFork();
    enabled_ = enabled;
    keepDays_ = keepDays;
    keepEntries_ = keepEntries;
    if (!enabled) {
        db_.close();
        return;
    }
    // A relative path names a file of the current directory, which may not be the one the open
    // file was found in.
    const std::string where =
        path.empty() || path[0] == '/' ? path : CurrentDirectory() + "/" + path;
    const bool reopen = !db_.isOpen() || where != where_;
    if (where != where_ && fallback_.Pending()) {
        // Rows waiting for the old file go into it first, or stay in their record for the next
        // writer of that file.
        if (db_.isOpen()) mergeOwn();
        fallback_.Abandon();
        degraded_ = false;
    }
    path_ = path;
    where_ = where;
    if (reopen) {
        db_.close();
        if (!open()) return;
        prune();
    }
    if (fallback_.Pending()) mergeOwn();
    traceInDoubt();
}

void CJournal::prune() {
    if (keepDays_ <= 0) return;
    int64_t newestId = 0;
    std::string newest;
    {
        Statement last(db_.handle(), "SELECT MAX(id), MAX(started_utc) FROM operation");
        if (!last.step() || last.isNull(0)) return;
        newestId = last.integer(0);
        newest = last.text(1);
    }
    // Removing by age asks the clock: one that went back behind the journal's newest entry, or
    // jumped so far ahead that even that one would go, disagrees with the journal and removes
    // nothing by age.
    const std::string limit = Timestamps::UtcDaysAgo(keepDays_);
    if (newest > Timestamps::UtcFromNow(3600) || newest < limit) return;
    // The last entries stay whatever the dates say. They are counted, not told by their
    // numbers: a row merged twice from a fallback record uses up a number and leaves a gap.
    int64_t below = newestId;
    if (keepEntries_ > 0) {
        Statement first(db_.handle(),
                        "SELECT id FROM operation ORDER BY id DESC LIMIT 1 OFFSET ?1");
        first.bind(1, static_cast<int64_t>(keepEntries_));
        if (!first.step()) {  // no more entries than those kept, or an error
            if (!first.done()) report("cannot remove old entries: " + db_.lastError());
            return;
        }
        below = first.integer(0);
    }
    // An entry in doubt stays until someone has settled it, however old.
    static const char* const kDoneOld =
        " WHERE started_utc < ?1 AND id <= ?2 AND (resolved_utc IS NOT NULL"
        " OR (ended_utc IS NOT NULL AND outcome_unknown = 0))";
    Statement served(db_.handle(), (std::string("DELETE FROM served WHERE operation_id IN"
                                                " (SELECT id FROM operation") +
                                    kDoneOld + ")")
                                       .c_str());
    Statement ops(db_.handle(), (std::string("DELETE FROM operation") + kDoneOld).c_str());
    served.bind(1, limit).bind(2, below);
    ops.bind(1, limit).bind(2, below);
    if (!db_.exec("BEGIN IMMEDIATE"))
        return report("cannot remove old entries: " + db_.lastError());
    served.step();
    ops.step();
    if (!served.done() || !ops.done() || !db_.exec("COMMIT")) {
        report("cannot remove old entries: " + db_.lastError());
        db_.exec("ROLLBACK");
    }
}

void CJournal::traceInDoubt() {
    VESKA_ECR_INTERFACE::JournalQuery query;
    query.inDoubtOnly = true;
    std::vector<VESKA_ECR_INTERFACE::JournalEntry> entries;
    JournalReader reader(db_);
    if (!reader.List(query, &entries)) return report("cannot read: " + db_.lastError());
    for (const auto& e : entries)
        g_tracer->Trace(kPrefix, text::kInDoubt,
                        Decimal(static_cast<long long>(e.id)) + " - " + e.operation + " " +
                            e.function + " - " + e.started + " - pid " +
                            Decimal(static_cast<long long>(e.pid)) + " - " + e.port,
                        255);
}

bool CJournal::merge(const std::string& path) {
    size_t count = 0;
    if (!rows::Merge(db_, path, &count)) return false;
    if (count > 0)
        g_tracer->Trace(kPrefix, text::kJournalMerged,
                        path + " - " + Decimal(static_cast<long long>(count)) + " rows", 255);
    return true;
}

bool CJournal::mergeOwn() {
    if (!merge(fallback_.Path())) return false;
    fallback_.Merged();
    degraded_ = false;
    return true;
}

bool CJournal::write(Entry& op, const Fields& row, bool durable) {
    std::string why;
    if (db_.isOpen()) {
        if (!fallback_.Pending() || mergeOwn()) {
            if (rows::Write(db_, row, durable)) return true;
        }
        why = "cannot write: " + db_.lastError();
    } else {
        why = problem_.empty() ? "not open" : problem_;
    }
    op.degraded = true;
    std::string failed;
    if (fallback_.Append(where_, self_, row, durable, &failed)) {
        degrade(why);
        return false;
    }
    // Nowhere on the disk: the row goes to the trace, which is all that is left.
    lost_ = true;
    degrade(why + "; " + failed);
    std::string line;
    for (const std::string& f : row) line += (line.empty() ? "" : " | ") + f;
    g_tracer->Trace(kPrefix, text::kJournalLost, line, 1);
    return false;
}

void CJournal::writeDeferred(Lane& lane, Entry& op) {
    Fields start;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        if (lane.running.number != op.number) return;
        start.swap(lane.deferred);
    }
    if (start.empty()) return;
    const bool written = write(op, start, false);
    std::lock_guard<std::mutex> running(lane.mutex);
    if (lane.running.number != op.number) return;
    if (written) lane.running.id = sqlite3_last_insert_rowid(db_.handle());
    if (op.degraded) lane.running.degraded = true;
}

int64_t CJournal::idOf(uint64_t serial) {
    if (!db_.isOpen()) return 0;
    Statement& s = db_.prepared(kIdOfKey);
    s.bind(1, keyOf(serial));
    return s.step() ? s.integer(0) : 0;
}

void CJournal::Started(Lane& lane, const std::string& operation, const std::string& fct,
                       const std::string& request, const std::string& port, bool money) {
    Entry op;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        const uint64_t count = lane.running.number + 1;
        lane.running = Entry();
        lane.running.number = count;
        lane.running.ended = false;
        lane.since = std::chrono::steady_clock::now();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return;
    ready(true);
    op.serial = ++serial_;
    op.durable = money;
    const Timestamps stamps = Timestamps::Now();
    const Fields row = {"S",
                        keyOf(op.serial),
                        stamps.utc,
                        stamps.local,
                        Decimal(static_cast<long long>(self_.pid)),
                        Decimal(static_cast<long long>(self_.startTicks)),
                        self_.bootId,
                        port,
                        lane.terminal,
                        operation,
                        fct,
                        op.durable ? "1" : "0",
                        tracing::MaskContainer(request),
                        "0"};
    // Only a money operation's start must be on the disk before its request goes out: the
    // others are written whole when they end, one row and one commit.
    const bool now = op.durable;
    if (now && write(op, row, true)) op.id = sqlite3_last_insert_rowid(db_.handle());
    Lane::Abort pending;
    int64_t seq = 0;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        if (!now) lane.deferred = row;
        lane.running.id = op.id;
        lane.running.durable = op.durable;
        lane.running.serial = op.serial;
        lane.running.degraded = op.degraded;
        if (lane.pendingAbort.number != lane.running.number) return;
        std::swap(pending, lane.pendingAbort);
        seq = ++lane.running.served;
    }
    writeDeferred(lane, op);
    // That Abort has returned: no flush of its own, the end row's carries it.
    const Fields abort = {"V",
                          keyOf(op.serial),
                          Decimal(static_cast<long long>(seq)),
                          Timestamps::Now().utc,
                          "F007",
                          Kind("F007"),
                          tracing::MaskContainer(pending.request),
                          tracing::MaskContainer(pending.answer)};
    write(op, abort, false);
    std::lock_guard<std::mutex> running(lane.mutex);
    if (op.degraded && lane.running.number == op.number) lane.running.degraded = true;
}

void CJournal::Served(Lane& lane, const std::string& fct, const std::string& request,
                      const std::string& answer) {
    Entry op;
    int64_t seq = 0;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        op = lane.running;
        seq = ++lane.running.served;
    }
    if (op.serial == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return;
    ready(false);
    writeDeferred(lane, op);
    // The terminal waits for the answer: no disk flush here, the end row's flush carries these.
    const Fields row = {"V",
                        keyOf(op.serial),
                        Decimal(static_cast<long long>(seq)),
                        Timestamps::Now().utc,
                        fct,
                        Kind(fct),
                        tracing::MaskContainer(request),
                        tracing::MaskContainer(answer)};
    if (!write(op, row, false)) {
        std::lock_guard<std::mutex> running(lane.mutex);
        if (lane.running.number == op.number) lane.running.degraded = true;
    }
}

CJournal::Entry CJournal::Running(Lane& lane) {
    std::lock_guard<std::mutex> running(lane.mutex);
    return lane.running;
}

bool CJournal::Degraded(Lane& lane) {
    std::lock_guard<std::mutex> running(lane.mutex);
    return lane.running.degraded;
}

void CJournal::AbortSent(Lane& lane, Entry running, const std::string& request,
                         const std::string& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry op;
    int64_t seq = 0;
    {
        // Holding mutex_: no start row is being written now.
        std::lock_guard<std::mutex> guard(lane.mutex);
        // Taken before the operation began its start or after it ended: which one it was for is
        // not known, and a later operation's entry must not get it.
        if (running.ended) return;
        const bool latest = lane.running.number == running.number;
        op = running.serial != 0 ? running : latest ? lane.running : Entry();
        if (op.serial == 0) {
            // Its start row is still to be written: the abort's follows it.
            if (latest && !lane.running.ended)
                lane.pendingAbort = Lane::Abort{running.number, request, answer};
            return;
        }
        // Numbered with the operation's own rows while it is the latest; else after the file's.
        seq = latest ? ++lane.running.served : 0;
    }
    if (!enabled_) return;
    ready(false);
    writeDeferred(lane, op);
    const Fields row = {"V",
                        keyOf(op.serial),
                        Decimal(static_cast<long long>(seq)),
                        Timestamps::Now().utc,
                        "F007",
                        Kind("F007"),
                        tracing::MaskContainer(request),
                        tracing::MaskContainer(answer)};
    write(op, row, op.durable);
}

int64_t CJournal::Ended(Lane& lane, const std::string& result, bool fromTerminal,
                        const std::string& response, bool requestSent) {
    Entry op;
    std::chrono::steady_clock::time_point since;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        op = lane.running;
        since = lane.since;
        lane.running.ended = true;
    }
    if (op.serial == 0) return 0;
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - since)
                           .count();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return 0;
    ready(false);
    const Timestamps now = Timestamps::Now();
    // The money request was on the line and no final answer came: whether the terminal
    // carried it out is not known.
    const bool unknown = op.durable && requestSent && !fromTerminal;
    const Fields row = {"E",
                        keyOf(op.serial),
                        now.utc,
                        now.local,
                        Decimal(static_cast<long long>(ms)),
                        result,
                        fromTerminal ? "terminal" : "library",
                        tracing::MaskContainer(response),
                        unknown ? "1" : "0"};
    Fields whole;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        if (lane.running.number == op.number) whole.swap(lane.deferred);
    }
    bool written = false;
    if (!whole.empty()) {
        // Start and end in one row.
        whole[0] = "W";
        whole.insert(whole.end(), row.begin() + 2, row.end());
        written = write(op, whole, op.durable);
        if (written) op.id = sqlite3_last_insert_rowid(db_.handle());
    } else {
        written = write(op, row, op.durable);
    }
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        if (lane.running.number == op.number) lane.running.degraded = op.degraded;
    }
    if (op.id == 0 && written) op.id = idOf(op.serial);
    return op.id;
}

bool CJournal::SettleFromLateAnswer(int64_t id, const std::string& response) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string in = response;
    // The code of the terminal's answer, for the note: its 000B item.
    std::string code;
    for (size_t at = 0; at + 8 <= in.size();) {
        const std::string tag = in.substr(at, 4);
        const int length = std::atoi(in.substr(at + 4, 4).c_str());
        if (length < 0 || at + 8 + static_cast<size_t>(length) > in.size()) break;
        if (tag == "000B") {
            code = in.substr(at + 8, static_cast<size_t>(length));
            break;
        }
        at += tag[0] == 'A' ? 8 : 8 + static_cast<size_t>(length);
    }
    return settleLate(id, code, response);
}

bool CJournal::settleLate(int64_t id, const std::string& code, const std::string& response) {
    if (!ready(true) || id <= 0) return false;
    const std::string note = "late answer from the terminal: " + tracing::MaskCardNumbers(code);
    Entry op;
    const Fields row = {"L", Decimal(static_cast<long long>(id)), Timestamps::Now().utc, note,
                        tracing::MaskContainer(response)};
    if (!write(op, row, true)) return true;  // waits in the record for the next writer
    const bool settled = sqlite3_changes(db_.handle()) == 1;
    if (settled)
        g_tracer->Trace(kPrefix, text::kJournalSettled,
                        Decimal(static_cast<long long>(id)) + " - " + code, 1);
    return settled;
}

void CJournal::LateAnswer(int64_t id, const std::string& result, const std::string& response) {
    std::lock_guard<std::mutex> lock(mutex_);
    settleLate(id, result, response);
}

std::string CJournal::Problem() {
    std::lock_guard<std::mutex> lock(mutex_);
    return problem_;
}

bool CJournal::IsOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ready(false);
}

bool CJournal::Degraded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fallback_.Pending() || lost_;
}

}  // namespace journal
