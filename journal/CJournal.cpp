#include "journal/CJournal.h"

#include <limits.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "journal/JournalReader.h"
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

}  // namespace

CJournal& CJournal::Get() {
    static CJournal* journal = new CJournal();  // never destroyed: operations may run at exit
    return *journal;
}

bool CJournal::Durable(const std::string& fct) {
    static const char* const kDurable[] = {
        "F003",  // Payment
        "F008",  // Void
        "F031",  // RefillCard
        "F010",  // TransLog
        "F017",  // ETopUp
        "F00B",  // ManualEndOfDay
        "F009",  // CloseSession: the terminal may settle its batch
        "F020",  // RecordDiscount
    };
    for (const char* d : kDurable)
        if (fct == d) return true;
    return false;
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

bool CJournal::usable() {
    if (!enabled_) return false;
    if (db_.isOpen() && openedBy_ != getpid()) db_.abandon();
    return db_.isOpen();
}

void CJournal::Configure(bool enabled, const std::string& path, int keepDays) {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = enabled;
    if (!enabled) {
        db_.close();
        return;
    }
    // A relative path names a file of the current directory, which may not be the one the open
    // file was found in.
    const std::string where =
        path.empty() || path[0] == '/' ? path : CurrentDirectory() + "/" + path;
    const bool reopen = !usable() || where != where_;
    path_ = path;
    where_ = where;
    if (reopen) {
        self_ = ProcessIdentity::Current();
        if (!db_.open(path, true)) {
            report(db_.error());
            return;
        }
        openedBy_ = getpid();
        problem_.clear();
        prune(keepDays);
    }
    traceInDoubt();
}

void CJournal::prune(int keepDays) {
    if (keepDays <= 0) return;
    // An entry in doubt stays until someone has settled it, however old.
    Statement served(db_.handle(),
                     "DELETE FROM served WHERE operation_id IN (SELECT id FROM operation"
                     " WHERE started_utc < ?1 AND (ended_utc IS NOT NULL OR resolved_utc IS NOT "
                     "NULL))");
    Statement ops(db_.handle(),
                  "DELETE FROM operation WHERE started_utc < ?1"
                  " AND (ended_utc IS NOT NULL OR resolved_utc IS NOT NULL)");
    const std::string limit = Timestamps::UtcDaysAgo(keepDays);
    served.bind(1, limit);
    ops.bind(1, limit);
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
                        std::to_string(e.id) + " - " + e.operation + " " + e.function + " - " +
                            e.started + " - pid " + std::to_string(e.pid) + " - " + e.port,
                        255);
}

void CJournal::Started(Lane& lane, const std::string& operation, const std::string& fct,
                       const std::string& request, const std::string& port) {
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        const uint64_t number = lane.running.number + 1;
        lane.running = Entry();
        lane.running.number = number;
        lane.running.ended = false;
        lane.since = std::chrono::steady_clock::now();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable()) return;
    const bool durable = Durable(fct);
    const Timestamps now = Timestamps::Now();
    Statement s(db_.handle(),
                "INSERT INTO operation (started_utc, started_local, pid, process_start, boot_id,"
                " port, operation, function, durable, request)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    s.bind(1, now.utc)
        .bind(2, now.local)
        .bind(3, self_.pid)
        .bind(4, self_.startTicks)
        .bind(5, self_.bootId)
        .bind(6, port)
        .bind(7, operation)
        .bind(8, fct)
        .bind(9, static_cast<int64_t>(durable ? 1 : 0))
        .bind(10, tracing::MaskContainer(request));
    if (!db_.setDurable(durable)) return report("cannot write: " + db_.lastError());
    s.step();
    if (!s.done()) return report("cannot write: " + db_.lastError());
    const int64_t id = sqlite3_last_insert_rowid(db_.handle());
    Lane::Abort pending;
    int64_t seq = 0;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        lane.running.id = id;
        lane.running.durable = durable;
        if (lane.pendingAbort.number != lane.running.number) return;
        std::swap(pending, lane.pendingAbort);
        seq = ++lane.running.served;
    }
    // That Abort has returned: no flush of its own, the end row's carries it.
    if (!db_.setDurable(false)) return report("cannot write: " + db_.lastError());
    insertServed(id, seq, "F007", pending.request, pending.answer);
}

void CJournal::insertServed(int64_t id, int64_t seq, const std::string& fct,
                            const std::string& request, const std::string& answer) {
    Statement s(db_.handle(),
                seq > 0 ? "INSERT INTO served (operation_id, seq, at_utc, function, kind, request,"
                          " answer) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                        : "INSERT INTO served (operation_id, seq, at_utc, function, kind, request,"
                          " answer) VALUES (?1, (SELECT COALESCE(MAX(seq), 0) + 1 FROM served"
                          " WHERE operation_id = ?1), ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, id);
    if (seq > 0) s.bind(2, seq);
    s.bind(3, Timestamps::Now().utc)
        .bind(4, fct)
        .bind(5, Kind(fct))
        .bind(6, tracing::MaskContainer(request))
        .bind(7, tracing::MaskContainer(answer));
    s.step();
    if (!s.done()) report("cannot write: " + db_.lastError());
}

void CJournal::Served(Lane& lane, const std::string& fct, const std::string& request,
                      const std::string& answer) {
    int64_t id = 0, seq = 0;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        id = lane.running.id;
        seq = ++lane.running.served;
    }
    if (id == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable()) return;
    // The terminal waits for the answer: no disk flush here, the end row's flush carries these.
    if (!db_.setDurable(false)) return report("cannot write: " + db_.lastError());
    insertServed(id, seq, fct, request, answer);
}

CJournal::Entry CJournal::Running(Lane& lane) {
    std::lock_guard<std::mutex> running(lane.mutex);
    return lane.running;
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
        op = running.id != 0 ? running : latest ? lane.running : Entry();
        if (op.id == 0) {
            // Its start row is still to be written (or could not be): the abort's follows it.
            if (latest && !lane.running.ended)
                lane.pendingAbort = Lane::Abort{running.number, request, answer};
            return;
        }
        // Numbered with the operation's own rows while it is the latest; else after the file's.
        seq = latest ? ++lane.running.served : 0;
    }
    if (!usable()) return;
    if (!db_.setDurable(op.durable)) return report("cannot write: " + db_.lastError());
    insertServed(op.id, seq, "F007", request, answer);
}

int64_t CJournal::Ended(Lane& lane, const std::string& result, bool fromTerminal,
                        const std::string& response) {
    Entry op;
    std::chrono::steady_clock::time_point since;
    {
        std::lock_guard<std::mutex> running(lane.mutex);
        op = lane.running;
        since = lane.since;
        lane.running.ended = true;
    }
    if (op.id == 0) return 0;
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - since)
                           .count();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable()) return op.id;
    const Timestamps now = Timestamps::Now();
    if (!db_.setDurable(op.durable)) {
        report("cannot write: " + db_.lastError());
        return op.id;
    }
    Statement s(db_.handle(),
                "UPDATE operation SET ended_utc = ?1, ended_local = ?2, duration_ms = ?3,"
                " result = ?4, source = ?5, response = ?6 WHERE id = ?7");
    s.bind(1, now.utc)
        .bind(2, now.local)
        .bind(3, ms)
        .bind(4, result)
        .bind(5, std::string(fromTerminal ? "terminal" : "library"))
        .bind(6, tracing::MaskContainer(response))
        .bind(7, op.id);
    s.step();
    if (!s.done()) report("cannot write: " + db_.lastError());
    return op.id;
}

void CJournal::LateAnswer(int64_t id, const std::string& result, const std::string& response) {
    if (id == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable()) return;
    if (!db_.setDurable(true)) return report("cannot write: " + db_.lastError());
    Statement s(db_.handle(),
                "UPDATE operation SET response = ?1, resolved_utc = ?2, resolution = ?3"
                " WHERE id = ?4 AND resolved_utc IS NULL AND (response IS NULL OR response = '')");
    s.bind(1, tracing::MaskContainer(response))
        .bind(2, Timestamps::Now().utc)
        .bind(3, "late answer from the terminal: " + tracing::MaskCardNumbers(result))
        .bind(4, id);
    s.step();
    if (!s.done()) report("cannot write: " + db_.lastError());
}

std::string CJournal::Problem() {
    std::lock_guard<std::mutex> lock(mutex_);
    return problem_;
}

bool CJournal::IsOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return usable();
}

}  // namespace journal
