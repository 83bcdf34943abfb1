// Reads and settles journal entries on an open database, for the host's interface and for the
// in-doubt lines that newAPI traces.
#ifndef VESKA_JOURNAL_JOURNALREADER_H
#define VESKA_JOURNAL_JOURNALREADER_H

#include <vector>

#include "journal/Database.h"
#include "veska_journal.h"

namespace journal {

class JournalReader {
  public:
    explicit JournalReader(Database& db) : db_(db) {}

    bool List(const VESKA_ECR_INTERFACE::JournalQuery& query,
              std::vector<VESKA_ECR_INTERFACE::JournalEntry>* entries);
    // 1 found, 0 not there, -1 failed.
    int Entry(long long id, VESKA_ECR_INTERFACE::JournalEntry* entry);
    VESKA_ECR_INTERFACE::Journal::ResolveResult Resolve(long long id, const std::string& note);

  private:
    Database& db_;
};

}  // namespace journal

#endif
