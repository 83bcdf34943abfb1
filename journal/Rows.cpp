/*
 * Writes journal rows given as text fields, where the first field picks the statement and the
 * others become its parameters. The same writer serves rows stored directly and rows replayed from
 * a fallback record. A replay puts a whole record into one transaction, so it lands entirely or
 * not at all, and the record's file is deleted only after the commit.
 */
#include "journal/Rows.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace journal::rows {

namespace {

// Field i of the row binds to ?i, so the column order here is the field order of the record. The
// first 13 parameters of kInsertWhole are the same. A row that would break a uniqueness rule of
// the table is passed over without an error and still counts as written.
const char* const kInsertStart =
    "INSERT OR IGNORE INTO operation (entry_key, started_utc, started_local, pid, process_start,"
    " boot_id, port, terminal, operation, function, durable, request, fallback)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
const char* const kInsertWhole =
    "INSERT OR IGNORE INTO operation (entry_key, started_utc, started_local, pid, process_start,"
    " boot_id, port, terminal, operation, function, durable, request, fallback, ended_utc,"
    " ended_local, duration_ms, result, source, response, outcome_unknown) VALUES (?1, ?2, ?3,"
    " ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)";
const char* const kInsertServed =
    "INSERT OR IGNORE INTO served (operation_id, seq, at_utc, function, kind, request, answer)"
    " VALUES ((SELECT id FROM operation WHERE entry_key = ?1), ?2, ?3, ?4, ?5, ?6, ?7)";
// For a served request without a number of its own: COALESCE makes the first one 1. Leaving ?2 out
// keeps the other parameters where kInsertServed has them, so one binding loop fits both. If no
// operation has the key, nothing is inserted and the write still succeeds.
const char* const kInsertServedNext =
    "INSERT OR IGNORE INTO served (operation_id, seq, at_utc, function, kind, request, answer)"
    " SELECT id, (SELECT COALESCE(MAX(seq), 0) + 1 FROM served WHERE operation_id = id), ?3,"
    " ?4, ?5, ?6, ?7 FROM operation WHERE entry_key = ?1";
// The first end recorded stands: a second one for the same entry matches no row.
const char* const kUpdateEnd =
    "UPDATE operation SET ended_utc = ?2, ended_local = ?3, duration_ms = ?4, result = ?5,"
    " source = ?6, response = ?7, outcome_unknown = ?8 WHERE entry_key = ?1 AND ended_utc IS NULL";
// Finds the entry by id, not by key. An entry that ended with a known outcome and a response is
// left as it is.
const char* const kSettleLate =
    "UPDATE operation SET resolved_utc = ?2, resolution = ?3, response = ?4"
    " WHERE id = ?1 AND resolved_utc IS NULL AND (ended_utc IS NULL OR outcome_unknown = 1"
    " OR response IS NULL OR response = '')";

// Empty text, or text that does not start with a number, gives 0.
int64_t number(const std::string& text) {
    return static_cast<int64_t>(std::atoll(text.c_str()));
}

}  // namespace

bool Write(Database& db, const FallbackRecord::Fields& row, bool durable) {
    if (row.empty() || !db.setDurable(durable)) return false;
    const std::string& kind = row[0];
    Statement* s = nullptr;
    // The sizes are the tag plus one field per parameter: 1 + 13 for a start, 1 + 20 for a whole
    // entry.
    if ((kind == "S" && row.size() == 14) || (kind == "W" && row.size() == 21)) {
        s = &db.prepared(kind == "S" ? kInsertStart : kInsertWhole);
        for (size_t i = 1; i < row.size(); ++i) {
            const int at = static_cast<int>(i);
            // These are the integer columns: pid, process_start, durable, fallback, duration_ms
            // and outcome_unknown. The others are bound as text.
            if (i == 4 || i == 5 || i == 11 || i == 13 || i == 16 || i == 20)
                s->bind(at, number(row[i]));
            else
                s->bind(at, row[i]);
        }
    } else if (kind == "V" && row.size() == 8) {
        const bool numbered = number(row[2]) > 0;
        s = &db.prepared(numbered ? kInsertServed : kInsertServedNext);
        s->bind(1, row[1]);
        if (numbered) s->bind(2, number(row[2]));
        for (size_t i = 3; i <= 7; ++i) s->bind(static_cast<int>(i), row[i]);
    } else if (kind == "E" && row.size() == 9) {
        s = &db.prepared(kUpdateEnd);
        s->bind(1, row[1]).bind(2, row[2]).bind(3, row[3]).bind(4, number(row[4]));
        s->bind(5, row[5]).bind(6, row[6]).bind(7, row[7]).bind(8, number(row[8]));
    } else if (kind == "L" && row.size() == 5) {
        s = &db.prepared(kSettleLate);
        s->bind(1, number(row[1])).bind(2, row[2]).bind(3, row[3]).bind(4, row[4]);
    } else {
        // A known tag with an unexpected number of fields ends here too. Returning true keeps
        // Merge from rolling back the other rows of the record.
        return true;  // a row of a later library: left to it
    }
    s->step();
    return s->done();
}

bool Merge(Database& db, const std::string& record, size_t* count) {
    const std::vector<FallbackRecord::Fields> lines = FallbackRecord::Read(record);
    *count = lines.size();
    // An empty record counts as merged, so MergeGone removes its file as well.
    if (lines.empty()) return true;
    // IMMEDIATE takes the write lock at the start, so a competing writer is met here and not
    // halfway through the rows.
    if (!db.setDurable(true) || !db.exec("BEGIN IMMEDIATE")) return false;
    // Each row is a copy because its fallback field, number 13, is overwritten.
    for (FallbackRecord::Fields row : lines) {
        // Merged, not written at once.
        if ((row[0] == "S" || row[0] == "W") && row.size() >= 14) row[13] = "1";
        if (!Write(db, row, true)) {
            db.exec("ROLLBACK");
            return false;
        }
    }
    if (db.exec("COMMIT")) return true;
    // A failed COMMIT can leave the transaction open, which would make the next BEGIN on this
    // connection fail.
    db.exec("ROLLBACK");
    return false;
}

size_t MergeGone(Database& db, const std::string& database, const ProcessIdentity& self) {
    size_t merged = 0;
    for (const FallbackRecord::Found& f : FallbackRecord::Beside(database)) {
        ProcessIdentity writer = f.writer;
        // With this process's boot id filled in, only the pid and the start time decide whether
        // the record's writer is alive.
        writer.bootId = self.bootId;
        const bool mine = writer.pid == self.pid && writer.startTicks == self.startTicks;
        if (mine || ProcessIdentity::Alive(writer)) continue;
        size_t count = 0;
        // Removed only once its rows are in the file: merged again after a crash, they land
        // on the same entries.
        if (Merge(db, f.path, &count)) {
            unlink(f.path.c_str());
            merged += count;
        }
    }
    return merged;
}

}  // namespace journal::rows
