// The transaction journal: every operation leaves a row when it starts and completes it when it
// ends, with the terminal's requests served in between, in an SQLite file of the working
// directory. For the operations that move money or close the day, the start row reaches the
// disk before the request goes on the line and the end row before the operation returns. A
// journal that cannot be opened or written is traced once and otherwise ignored: it never
// fails, delays past its busy time-out, or changes an operation.
#ifndef VESKA_JOURNAL_CJOURNAL_H
#define VESKA_JOURNAL_CJOURNAL_H

#include <cstdint>
#include <mutex>
#include <string>

#include "journal/Database.h"
#include "journal/ProcessIdentity.h"

namespace journal {

class CJournal {
  public:
    // The process-wide journal.
    static CJournal& Get();

    // Run by every newAPI: opens the file (or keeps the one already open), removes entries
    // older than keepDays on opening, and traces each entry left in doubt.
    void Configure(bool enabled, const std::string& path, int keepDays);

    // The three moments of an operation, on the thread that runs it.
    void Started(const std::string& operation, const std::string& fct, const std::string& request,
                 const std::string& port);
    void Served(const std::string& fct, const std::string& request, const std::string& answer);
    // result: the result code ("" when none, as for an abort); fromTerminal: the code came from
    // the terminal's final response.
    void Ended(const std::string& result, bool fromTerminal, const std::string& response);

    // What went wrong with the journal in this process ("" when nothing did).
    std::string Problem();
    bool IsOpen();

    // Functions whose rows are made durable: money moves or the day closes.
    static bool Durable(const std::string& fct);
    // "display", "print", "input", "intermediate", "abort", or the function itself.
    static std::string Kind(const std::string& fct);

  private:
    CJournal() = default;
    bool usable();
    void report(const std::string& what);
    void prune(int keepDays);
    void traceInDoubt();

    std::mutex mutex_;
    Database db_;
    bool enabled_ = false;
    std::string path_;
    int64_t openedBy_ = 0;  // the pid that opened db_
    ProcessIdentity self_;
    bool reported_ = false;
    std::string problem_;
};

}  // namespace journal

#endif
