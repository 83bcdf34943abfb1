// Reads a journal file with SQLite directly, not through the library's reader, so that a fault
// shared by the writer and the reader cannot hide.
#ifndef VESKA_TESTS_JOURNAL_JOURNALFILE_H
#define VESKA_TESTS_JOURNAL_JOURNALFILE_H

#include <map>
#include <string>
#include <vector>

struct sqlite3;

namespace journal_test {

using Row = std::map<std::string, std::string>;  // column -> text ("NULL" for null)

class JournalFile {
  public:
    explicit JournalFile(const std::string& path, bool create = false);
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    bool ok() const { return db_ != nullptr; }
    std::vector<Row> query(const std::string& sql) const;
    // "ok" when the file is sound.
    std::string integrity() const;
    // Every value of every column of every table, for the masking check.
    std::vector<std::string> everyValue() const;

  private:
    sqlite3* db_ = nullptr;
};

// The default journal of the current directory.
inline const char* kDefaultPath = "Journal/veska.db";

// A payment request with a card number in it, and the number masked as the trace masks it.
inline const std::string kCard = "4111111111111111";
inline const std::string kMaskedCard = "411111******1111";

}  // namespace journal_test

#endif
