// The journal's SQLite file: opened in WAL mode with a busy time-out so that several processes
// of one working directory share it, and brought to the current schema version.
#ifndef VESKA_JOURNAL_DATABASE_H
#define VESKA_JOURNAL_DATABASE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "journal/Statement.h"

struct sqlite3;

namespace journal {

class Database {
  public:
    // The schema this library writes; PRAGMA user_version of the file.
    static constexpr int kSchemaVersion = 2;
    // How long a write waits for another process's write to finish: past that it goes to the
    // process's fallback record, so that a payment is never held up by another's write.
    static constexpr int kBusyTimeoutMs = 40;

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file; with create, makes its folder and the file and migrates the schema.
    // False with a reason in error() when the file cannot be used.
    bool open(const std::string& path, bool create);
    void close();
    // A process made by fork must not touch its parent's connection: it is let go unclosed.
    void abandon();
    bool isOpen() const { return db_ != nullptr; }

    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    // The last SQLite error of the connection, as text.
    std::string lastError() const;

    bool exec(const char* sql);
    // The statement of sql, prepared once for this connection and reset for another use. sql
    // is a constant of the program: its address names it.
    Statement& prepared(const char* sql);
    // The extended code of the last failure (SQLITE_BUSY, SQLITE_FULL...).
    int lastCode() const;
    // FULL: every commit reaches the disk before it returns. NORMAL: it may be lost on power
    // loss, never corrupted.
    bool setDurable(bool full);

  private:
    bool connect(const std::string& path);
    bool makeFile(const std::string& path);
    bool migrate();
    int version();
    bool fail(const std::string& what);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string error_;
    int durable_ = -1;
    std::vector<std::pair<const char*, std::unique_ptr<Statement>>> prepared_;
};

}  // namespace journal

#endif
