// One prepared statement with bound parameters: the journal never builds SQL from values.
#ifndef VESKA_JOURNAL_STATEMENT_H
#define VESKA_JOURNAL_STATEMENT_H

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace journal {

class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Parameters are numbered from 1, as in SQL.
    Statement& bind(int index, const std::string& text);
    Statement& bind(int index, int64_t value);
    Statement& bindNull(int index);
    // True while a row is there to read; false at the end or on an error (see done()).
    bool step();
    // True when the last step ran to its end without an error.
    bool done() const { return lastCode_ == 101; }  // SQLITE_DONE
    int lastCode() const { return lastCode_; }
    void reset();

    std::string text(int column) const;
    int64_t integer(int column) const;
    bool isNull(int column) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int lastCode_ = 0;
};

}  // namespace journal

#endif
