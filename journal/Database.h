// The journal's SQLite file: opened in WAL mode with a busy time-out so that several processes
// of one working directory share it, and brought to the current schema version.
#ifndef VESKA_JOURNAL_DATABASE_H
#define VESKA_JOURNAL_DATABASE_H

#include <string>

struct sqlite3;

namespace journal {

class Database {
  public:
    // The schema this library writes; PRAGMA user_version of the file.
    static constexpr int kSchemaVersion = 1;
    // How long a write waits for another process's write to finish.
    static constexpr int kBusyTimeoutMs = 2000;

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
    // FULL: every commit reaches the disk before it returns. NORMAL: it may be lost on power
    // loss, never corrupted.
    bool setDurable(bool full);

  private:
    bool connect(const std::string& path);
    bool makeFile(const std::string& path);
    bool migrate();
    bool fail(const std::string& what);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string error_;
    int durable_ = -1;
};

}  // namespace journal

#endif
