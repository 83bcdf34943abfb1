#include "journal/Database.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include "journal/win32/FileCalls.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "journal/Statement.h"

namespace journal {

namespace {

// Schema steps, applied in order from the file's version to kSchemaVersion. A step is never
// changed once released: a new version adds a step.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE operation ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " started_utc TEXT NOT NULL,"
    " started_local TEXT NOT NULL,"
    " pid INTEGER NOT NULL,"
    " process_start INTEGER NOT NULL,"
    " boot_id TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " operation TEXT NOT NULL,"
    " function TEXT NOT NULL,"
    " durable INTEGER NOT NULL,"
    " request TEXT NOT NULL,"
    " ended_utc TEXT,"
    " ended_local TEXT,"
    " duration_ms INTEGER,"
    " result TEXT,"
    " source TEXT,"
    " response TEXT,"
    " resolved_utc TEXT,"
    " resolution TEXT);"
    "CREATE INDEX operation_started ON operation(started_utc);"
    "CREATE INDEX operation_open ON operation(id) WHERE ended_utc IS NULL;"
    "CREATE TABLE served ("
    " operation_id INTEGER NOT NULL REFERENCES operation(id),"
    " seq INTEGER NOT NULL,"
    " at_utc TEXT NOT NULL,"
    " function TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " request TEXT NOT NULL,"
    " answer TEXT NOT NULL,"
    " PRIMARY KEY (operation_id, seq));",
    // 1 -> 2: the terminal an entry belongs to; the key that makes an entry merged from a
    // fallback record the same entry however often it is merged; the end of an operation whose
    // request was on the line and that got no final answer; where the row was first written.
    "ALTER TABLE operation ADD COLUMN terminal TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE operation ADD COLUMN entry_key TEXT;"
    "CREATE UNIQUE INDEX operation_key ON operation(entry_key);"
    "ALTER TABLE operation ADD COLUMN outcome_unknown INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE operation ADD COLUMN fallback INTEGER NOT NULL DEFAULT 0;",
};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == Database::kSchemaVersion,
              "one migration step per schema version");

// mkdir -p of the folder that holds path.
bool makeParent(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    std::string dir = path.substr(0, slash);
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        std::string part = at == std::string::npos ? dir : dir.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) return true;
    }
}

}  // namespace

Database::~Database() {
    close();
}

void Database::close() {
    prepared_.clear();  // finalized before their connection goes
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    durable_ = -1;
}

void Database::abandon() {
    // The parent's statements are let go with its connection.
    for (auto& p : prepared_) (void)p.second.release();
    prepared_.clear();
    db_ = nullptr;
    durable_ = -1;
}

std::string Database::lastError() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : error_;
}

bool Database::fail(const std::string& what) {
    error_ = what;
    if (db_ != nullptr) error_ += std::string(": ") + sqlite3_errmsg(db_);
    close();
    return false;
}

bool Database::open(const std::string& path, bool create) {
    close();
    path_ = path;
    error_.clear();
    // Something else in the file's place (a device, a fifo, a folder) is never written to, nor
    // are files made beside it.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    } else if (!create) {
        return fail(std::strerror(errno));
    } else if (!makeParent(path)) {
        return fail(std::string("cannot make its folder: ") + std::strerror(errno));
    } else if (!makeFile(path)) {
        return false;
    }
    return connect(path) && migrate() && (setDurable(false) || fail("cannot set up"));
}

bool Database::connect(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        return fail("cannot open");
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    {
        Statement mode(db_, "PRAGMA journal_mode=WAL");
        if (!mode.step() || mode.text(0) != "wal") return fail("cannot use WAL mode");
    }
    return exec("PRAGMA foreign_keys=ON") || fail("cannot set up");
}

// Two processes that make a new, empty file at once can each take it for a journal of their
// own before either has written its first page. The file is made whole under another name and
// put in place with link(), which only one process can win; nobody ever opens it half made.
bool Database::makeFile(const std::string& path) {
    const std::string draft = path + ".new-" + std::to_string(getpid());
    std::remove(draft.c_str());
    if (sqlite3_open_v2(draft.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        fail("cannot make it");
        std::remove(draft.c_str());
        return false;
    }
    bool made = false;
    // Small pages: a commit writes and checksums each page it changes in the log.
    exec("PRAGMA page_size=1024");
    {
        Statement mode(db_, "PRAGMA journal_mode=WAL");
        made = mode.step() && mode.text(0) == "wal";
    }
    made = made && migrate();
    const std::string why = made ? "" : lastError();
    // Closing the only connection moves everything into the file and removes its log.
    close();
    if (made && link(draft.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        error_ = std::string("cannot put it in place: ") + std::strerror(errno);
        std::remove(draft.c_str());
        return false;
    }
    std::remove(draft.c_str());
    if (!made) {
        error_ = "cannot make it: " + why;
        for (const char* suffix : {"-wal", "-shm"}) std::remove((draft + suffix).c_str());
    }
    return made;
}

int Database::version() {
    Statement v(db_, "PRAGMA user_version");
    return v.step() ? static_cast<int>(v.integer(0)) : -1;
}

bool Database::migrate() {
    // A file already at this version needs no write lock, which another process may hold.
    const int current = version();
    if (current == kSchemaVersion) return true;
    if (current > kSchemaVersion)
        return fail("schema version " + std::to_string(current) + " is newer than this library's");
    // Two processes may open a new file at once: the version is read and raised under one
    // write lock.
    if (!exec("BEGIN IMMEDIATE")) return fail("cannot read the schema");
    const int version = this->version();
    if (version < 0) {
        exec("ROLLBACK");
        return fail("cannot read the schema");
    }
    if (version > kSchemaVersion) {
        exec("ROLLBACK");
        return fail("schema version " + std::to_string(version) + " is newer than this library's");
    }
    for (int v = version; v < kSchemaVersion; ++v) {
        if (!exec(kMigrations[v])) {
            std::string why = lastError();
            exec("ROLLBACK");
            error_ = "cannot migrate the schema to version " + std::to_string(v + 1) + ": " + why;
            close();
            return false;
        }
    }
    if (version != kSchemaVersion) {
        const std::string set = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        if (!exec(set.c_str())) {
            exec("ROLLBACK");
            return fail("cannot migrate the schema");
        }
    }
    if (!exec("COMMIT")) {
        exec("ROLLBACK");
        return fail("cannot migrate the schema");
    }
    return true;
}

bool Database::exec(const char* sql) {
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement& Database::prepared(const char* sql) {
    for (auto& p : prepared_)
        if (p.first == sql) {
            p.second->reset();
            return *p.second;
        }
    prepared_.emplace_back(sql, std::make_unique<Statement>(db_, sql));
    return *prepared_.back().second;
}

int Database::lastCode() const {
    return db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
}

bool Database::setDurable(bool full) {
    static const char* const kFull = "PRAGMA synchronous=FULL";
    static const char* const kNormal = "PRAGMA synchronous=NORMAL";
    const int want = full ? 1 : 0;
    if (durable_ == want) return true;
    Statement& s = prepared(full ? kFull : kNormal);
    s.step();
    if (!s.done()) return false;
    durable_ = want;
    return true;
}

}  // namespace journal
