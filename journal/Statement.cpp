/*
 * Wraps one SQLite statement so that a failed prepare needs no check of its own: binding then does
 * nothing, step() is false and so is done(). Callers bind, step until false and then ask done()
 * whether that was the end or an error. Column values may be read only after a step() that
 * returned true.
 */
#include "journal/Statement.h"

#include <sqlite3.h>

namespace journal {

Statement::Statement(sqlite3* db, const char* sql) {
    if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, const std::string& text) {
    // Passing the length keeps NUL characters inside the text. SQLITE_TRANSIENT makes SQLite take
    // its own copy, so a temporary string may be bound.
    if (stmt_ != nullptr)
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (stmt_ != nullptr) sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::step() {
    if (stmt_ == nullptr) {
        lastCode_ = SQLITE_MISUSE;
        return false;
    }
    lastCode_ = sqlite3_step(stmt_);
    return lastCode_ == SQLITE_ROW;
}

void Statement::reset() {
    if (stmt_ == nullptr) return;
    // sqlite3_reset keeps the bound values, so they are cleared separately; otherwise a parameter
    // not bound again would carry over its last value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    lastCode_ = 0;
}

std::string Statement::text(int column) const {
    const unsigned char* s = sqlite3_column_text(stmt_, column);
    // NULL and empty text both come back as an empty string; isNull() tells them apart.
    if (s == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(s),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

}  // namespace journal
