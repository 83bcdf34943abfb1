/*
 * Reads rows of the operation table into entries and settles the ones left in doubt. An entry's
 * state is not stored: it is worked out at each read from the end, the outcome flag, the
 * settlement and whether the writing process still lives. Listing and single lookup share one
 * column list and one row reader, and settling looks the entry up first, so they judge doubt by
 * the same rule. The settling update then tests the stored part of that rule again, because
 * another connection may change the row between the read and the write.
 */
#include "journal/JournalReader.h"

#include <sqlite3.h>

#include "journal/ProcessIdentity.h"
#include "journal/Statement.h"
#include "journal/Timestamps.h"
#include "tracing/CardMask.h"

using VESKA_ECR_INTERFACE::Journal;
using VESKA_ECR_INTERFACE::JournalEntry;
using VESKA_ECR_INTERFACE::JournalQuery;
using VESKA_ECR_INTERFACE::JournalRequest;

namespace journal {

namespace {

// readEntry takes these columns by position, from 0 for id to 21 for fallback, so a column added
// or moved here shifts its indexes.
constexpr const char* kColumns =
    "SELECT id, operation, function, port, pid, process_start, boot_id, durable, started_utc,"
    " started_local, ended_utc, ended_local, duration_ms, result, source, request, response,"
    " resolved_utc, resolution, terminal, outcome_unknown, fallback FROM operation ";

JournalEntry readEntry(const Statement& s) {
    JournalEntry e;
    e.id = s.integer(0);
    e.operation = s.text(1);
    e.function = s.text(2);
    e.port = s.text(3);
    ProcessIdentity writer;
    writer.pid = s.integer(4);
    writer.startTicks = s.integer(5);
    writer.bootId = s.text(6);
    e.pid = writer.pid;
    e.durable = s.integer(7) != 0;
    e.started = s.text(8);
    e.startedLocal = s.text(9);
    e.ended = s.text(10);
    e.endedLocal = s.text(11);
    // An operation without a duration gets -1, which keeps it apart from one that took 0 ms.
    e.durationMs = s.isNull(12) ? -1 : s.integer(12);
    e.result = s.text(13);
    e.source = s.text(14);
    e.request = s.text(15);
    e.response = s.text(16);
    e.resolved = s.text(17);
    e.note = s.text(18);
    e.terminal = s.text(19);
    e.outcomeUnknown = s.integer(20) != 0;
    e.merged = s.integer(21) != 0;
    // The order of the tests matters: a settlement outranks an unknown outcome, and an unknown
    // outcome outranks a recorded end. Without any of them the row is running while its writer
    // lives and in doubt once it is gone.
    if (!s.isNull(17)) {
        e.state = "resolved";
    } else if (e.outcomeUnknown) {
        e.state = "in-doubt";
    } else if (!s.isNull(10)) {
        e.state = "done";
    } else {
        e.state = ProcessIdentity::Alive(writer) ? "running" : "in-doubt";
    }
    return e;
}

}  // namespace

bool JournalReader::List(const JournalQuery& query, std::vector<JournalEntry>* entries) {
    std::string sql = kColumns;
    // An empty filter lets every row through, since its first test then holds. The start is
    // inclusive and the end exclusive, so two adjoining ranges share no entry.
    sql +=
        "WHERE (?1 = '' OR started_utc >= ?1) AND (?2 = '' OR started_utc < ?2)"
        " AND (?3 = '' OR operation = ?3 COLLATE NOCASE)"
        " AND (?4 = '' OR terminal = ?4 OR port = ?4)";
    // SQL cannot tell whether a writer is alive, so this only narrows the rows down; the loop
    // below drops those still running.
    if (query.inDoubtOnly)
        sql += " AND (ended_utc IS NULL OR outcome_unknown = 1) AND resolved_utc IS NULL";
    sql += " ORDER BY id";
    Statement s(db_.handle(), sql.c_str());
    s.bind(1, query.since).bind(2, query.until).bind(3, query.operation).bind(4, query.terminal);
    while (s.step()) {
        JournalEntry e = readEntry(s);
        if (!query.inDoubtOnly || e.state == "in-doubt") entries->push_back(std::move(e));
    }
    // On an error midway this is false, and the entries read so far stay in the list.
    return s.done();
}

int JournalReader::Entry(long long id, JournalEntry* entry) {
    Statement s(db_.handle(), (std::string(kColumns) + "WHERE id = ?1").c_str());
    s.bind(1, static_cast<int64_t>(id));
    // step() is false both for no row and for an error; done() tells the two apart.
    if (!s.step()) return s.done() ? 0 : -1;
    *entry = readEntry(s);
    Statement r(db_.handle(),
                "SELECT seq, at_utc, function, kind, request, answer FROM served"
                " WHERE operation_id = ?1 ORDER BY seq");
    r.bind(1, static_cast<int64_t>(id));
    while (r.step()) {
        JournalRequest q;
        q.seq = r.integer(0);
        q.at = r.text(1);
        q.function = r.text(2);
        q.kind = r.text(3);
        q.request = r.text(4);
        q.answer = r.text(5);
        entry->served.push_back(std::move(q));
    }
    return r.done() ? 1 : -1;
}

Journal::ResolveResult JournalReader::Resolve(long long id, const std::string& note) {
    JournalEntry e;
    const int found = Entry(id, &e);
    if (found < 0) return Journal::Failed;
    if (found == 0) return Journal::NotFound;
    // This also refuses an entry whose writer is still running. The UPDATE alone would take it,
    // since its ended_utc is NULL.
    if (e.state != "in-doubt") return Journal::NotInDoubt;
    // How an uncertain payment was settled matters to the books as much as the payment.
    db_.setDurable(true);
    Statement s(
        db_.handle(),
        "UPDATE operation SET resolved_utc = ?1, resolution = ?2"
        " WHERE id = ?3 AND (ended_utc IS NULL OR outcome_unknown = 1) AND resolved_utc IS NULL");
    s.bind(1, Timestamps::Now().utc)
        .bind(2, tracing::MaskCardNumbers(note))
        .bind(3, static_cast<int64_t>(id));
    s.step();
    if (!s.done()) return Journal::Failed;
    // A clean run that changed no row means the entry stopped meeting the condition after it was
    // read.
    return sqlite3_changes(db_.handle()) == 1 ? Journal::Resolved : Journal::NotInDoubt;
}

}  // namespace journal
