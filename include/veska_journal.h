// The transaction journal of the VESKA ECR-EFT library, for the host: list what the library
// recorded about each operation, find the operations left in doubt by a crash, and settle them.
//
// Every operation leaves one entry in Journal/veska.db under the working directory (the
// [JOURNAL] section of Config/ECREFTApi.ini names another file or turns it off). An entry that
// started and never ended, and whose process is gone, is in doubt: the terminal may have
// charged the card while the till never learnt it. Ask the terminal (TransactStatus) or check
// by hand, then record what was found:
//
//   VESKA_ECR_INTERFACE::Journal journal;              // the file this directory's
//   for (const auto& e : journal.InDoubt()) {           // configuration names
//       ... settle e.id ...
//       journal.Resolve(e.id, "approved, receipt 0042 reprinted");
//   }
//
// Card numbers are masked in every value, as in the trace. Times are UTC in ISO 8601 with
// milliseconds ("2026-12-18T13:45:01.123Z"); the local forms carry the till's offset.
#ifndef VESKA_JOURNAL_H
#define VESKA_JOURNAL_H

#include <string>
#include <vector>

#include "veska_api.h"

namespace VESKA_ECR_INTERFACE {

// One request of the terminal served during an operation, and the answer sent to it.
struct JournalRequest {
    long long seq = 0;
    std::string at;        // UTC
    std::string function;  // "F004", "F005", "F006", "F016"
    std::string kind;      // "input", "display", "print", "intermediate"
    std::string request;   // the terminal's container
    std::string answer;    // the container sent back
};

struct JournalEntry {
    long long id = 0;
    std::string operation;  // "Payment"
    std::string function;   // "F003"
    std::string port;       // the line it ran on
    long long pid = 0;
    bool durable = false;  // recorded with every write on the disk before going on
    std::string started, startedLocal;
    std::string ended, endedLocal;  // "" while not ended
    long long durationMs = -1;      // -1 while not ended
    std::string result;             // the result code; "" for an abort, or while not ended
    std::string source;             // "terminal" or "library"; "" while not ended
    // "done", "running" (its process is still at it), "in-doubt" (its process is gone, or
    // its request was on the line and no final answer came) or "resolved".
    std::string state;
    std::string request, response;
    std::string resolved, note;          // when and how an entry in doubt was settled
    std::vector<JournalRequest> served;  // filled by Journal::Entry only
    std::string terminal;                // the terminal's name ("" for one that has none)
    // The request was on the line and no final answer came: in doubt although it ended.
    bool outcomeUnknown = false;
    // First written to the process's fallback record, merged into the file later.
    bool merged = false;
};

// What Journal::List returns; empty fields do not filter.
struct JournalQuery {
    std::string since;      // started at or after this UTC time (a prefix such as "2026-12-18")
    std::string until;      // started before this UTC time
    std::string operation;  // "Payment", case-insensitive
    bool inDoubtOnly = false;
    std::string terminal;  // the terminal's name or the device of its line
};

class VESKA_EXPORT Journal {
  public:
    enum ResolveResult { Resolved = 0, NotFound = 1, NotInDoubt = 2, Failed = -1 };

    // The journal that Config/ECREFTApi.ini under the current directory names (the default
    // when the file or the section is missing). It is opened, never made: Ok() is false when
    // there is none yet.
    Journal();
    explicit Journal(const std::string& path);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    bool Ok() const;
    // Why the journal could not be opened or the last call failed.
    std::string Error() const;
    std::string Path() const;

    std::vector<JournalEntry> List(const JournalQuery& query = JournalQuery()) const;
    std::vector<JournalEntry> InDoubt() const;
    // One entry with the requests served during it; false when there is no such entry.
    bool Entry(long long id, JournalEntry* entry) const;
    // Marks an entry in doubt as settled, with what was found (card numbers in the note are
    // masked). Only an entry in doubt can be resolved, and only once.
    ResolveResult Resolve(long long id, const std::string& note);

  private:
    struct Impl;
    Impl* impl;
};

}  // namespace VESKA_ECR_INTERFACE

#endif
