// The transaction journal: every operation leaves a row when it starts and completes it when it
// ends, with the terminal's requests served in between, in an SQLite file of the working
// directory. For the operations that move money or close the day, the start row reaches the
// disk before the request goes on the line and the end row before the operation returns. A
// journal that cannot be opened or written is traced once and otherwise ignored: it never
// fails, delays past its busy time-out, or changes an operation.
#ifndef VESKA_JOURNAL_CJOURNAL_H
#define VESKA_JOURNAL_CJOURNAL_H

#include <chrono>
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

    // The operation under way, from any thread, without waiting for the file.
    struct Entry {
        int64_t id = 0;  // its start row (0 while it has none)
        bool durable = false;
        uint64_t number = 0;  // operations started on the lane so far, this one included
        bool ended = true;    // and no other has started since
        int64_t served = 0;   // its served rows numbered so far
    };

    // One terminal's operations, one at a time: each terminal session keeps its own lane, so
    // that operations running at once on several lines keep their rows apart.
    class Lane {
      public:
        // The terminal's name ("" for one that has none), for the rows of its operations.
        std::string terminal;

      private:
        friend class CJournal;
        std::mutex mutex;  // taken after the journal's own where both are held
        Entry running;
        std::chrono::steady_clock::time_point since;
        struct Abort {
            uint64_t number = 0;  // the operation it waits for
            std::string request, answer;
        } pendingAbort;
    };

    // The three moments of an operation, on the thread that runs it (one operation at a time on
    // a lane). port: the device or endpoint the terminal's line names.
    void Started(Lane& lane, const std::string& operation, const std::string& fct,
                 const std::string& request, const std::string& port);
    void Served(Lane& lane, const std::string& fct, const std::string& request,
                const std::string& answer);
    // result: the result code ("" when none, as for an abort); fromTerminal: the code came from
    // the terminal's final response. Returns the entry's start row (0 when it has none).
    int64_t Ended(Lane& lane, const std::string& result, bool fromTerminal,
                  const std::string& response);
    Entry Running(Lane& lane);
    // An abort sent from another thread while `running` (taken before the send) held the
    // lane: one more served row of that operation, also when it ended meanwhile, on the disk
    // before Abort returns when its rows are durable. One whose start row was being written gets
    // it just after that row; one taken before any start or after the end is left out.
    // answer: what Abort returned ("" when the request went out).
    void AbortSent(Lane& lane, Entry running, const std::string& request,
                   const std::string& answer);

    // The same on the process's first lane.
    void Started(const std::string& operation, const std::string& fct, const std::string& request,
                 const std::string& port) {
        Started(lane_, operation, fct, request, port);
    }
    void Served(const std::string& fct, const std::string& request, const std::string& answer) {
        Served(lane_, fct, request, answer);
    }
    void Ended(const std::string& result, bool fromTerminal, const std::string& response) {
        Ended(lane_, result, fromTerminal, response);
    }
    Entry Running() { return Running(lane_); }
    void AbortSent(Entry running, const std::string& request, const std::string& answer) {
        AbortSent(lane_, running, request, answer);
    }
    Lane& FirstLane() { return lane_; }

    // The terminal's final response to the entry id, which ended without it (its time-out ran
    // out, its line went down) and arrived during a later operation: the entry keeps the result
    // its host was given, takes the response and is settled from it (result: the response's
    // code). Durable; nothing for an entry that has a response or is settled already.
    void LateAnswer(int64_t id, const std::string& result, const std::string& response);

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
    // seq 0: the next number after the rows in the file.
    void insertServed(int64_t id, int64_t seq, const std::string& fct, const std::string& request,
                      const std::string& answer);

    std::mutex mutex_;  // the file
    Database db_;
    bool enabled_ = false;
    std::string path_;      // as configured, for the traces
    std::string where_;     // the file it names from the directory it was configured in
    int64_t openedBy_ = 0;  // the pid that opened db_
    ProcessIdentity self_;
    bool reported_ = false;
    std::string problem_;

    Lane lane_;
};

}  // namespace journal

#endif
