/*
 * Reads a SQLite file back as text, so a test can check what it holds. One connection, opened in
 * the constructor and closed in the destructor, carries each query, and the integrity check and
 * the dump of values both go through query().
 */
#include "tests/journal/JournalFile.h"

#include <sqlite3.h>

namespace journal_test {

JournalFile::JournalFile(const std::string& path, bool create) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, so it is closed here; the
        // null then makes query() answer "not open".
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    sqlite3_busy_timeout(db_, 5000);
}

JournalFile::~JournalFile() {
    sqlite3_close(db_);
}

std::vector<Row> JournalFile::query(const std::string& sql) const {
    std::vector<Row> rows;
    sqlite3_stmt* s = nullptr;
    if (db_ == nullptr || sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        rows.push_back(Row{{"error", db_ != nullptr ? sqlite3_errmsg(db_) : "not open"}});
        return rows;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            // Fetched before the byte count, which then measures the converted text; the explicit
            // length keeps embedded zero bytes.
            const unsigned char* t = sqlite3_column_text(s, c);
            row[sqlite3_column_name(s, c)] =
                t == nullptr ? "NULL"
                             : std::string(reinterpret_cast<const char*>(t),
                                           static_cast<size_t>(sqlite3_column_bytes(s, c)));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return rows;
}

std::string JournalFile::integrity() const {
    auto rows = query("PRAGMA integrity_check");
    std::string all;
    // Two problems come out as "a; b", a sound file as plain "ok".
    for (auto& r : rows)
        for (auto& [k, v] : r) all += (all.empty() ? "" : "; ") + v;
    return all;
}

std::vector<std::string> JournalFile::everyValue() const {
    std::vector<std::string> values;
    for (auto& t : query("SELECT name FROM sqlite_master WHERE type = 'table'"))
        for (auto& row : query("SELECT * FROM \"" + t.at("name") + "\""))
            for (auto& [column, value] : row)
                values.push_back(t.at("name") + "." + column + "=" + value);
    return values;
}

}  // namespace journal_test
