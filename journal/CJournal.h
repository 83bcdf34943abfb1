// The transaction journal: every operation leaves a row when it starts and completes it when it
// ends, with the terminal's requests served in between, in an SQLite file of the working
// directory. For the operations that move money or close the day, the start row reaches the
// disk before the request goes on the line and the end row before the operation returns.
//
// It is never silently off: a row the database cannot take at once goes to the process's
// fallback record beside it (journal/FallbackRecord.h), merged by the next writer that can; the
// journal is then "degraded", which the operation's outcome, a level-1 trace line, the tools
// and the doctor say. It never fails, delays past its short busy time-out, or changes an
// operation.
#ifndef VESKA_JOURNAL_CJOURNAL_H
#define VESKA_JOURNAL_CJOURNAL_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "journal/Database.h"
#include "journal/FallbackRecord.h"
#include "journal/ProcessIdentity.h"

namespace journal {

class CJournal {
  public:
    // The process-wide journal.
    static CJournal& Get();

    // Run by every newAPI: opens the file (or keeps the one already open), merges the fallback
    // records of processes that are gone, removes old entries on opening (never one in doubt,
    // never one of the last keepEntries, and by age only when the clock agrees with the
    // journal's newest entries), and traces each entry left in doubt.
    void Configure(bool enabled, const std::string& path, int keepDays, int keepEntries);
    void Configure(bool enabled, const std::string& path, int keepDays) {
        Configure(enabled, path, keepDays, kDefaultKeepEntries);
    }
    static constexpr int kDefaultKeepEntries = 1000;

    // The operation under way, from any thread, without waiting for the file.
    struct Entry {
        int64_t id = 0;  // its start row (0 while it has none in the database)
        bool durable = false;
        uint64_t number = 0;    // operations started on the lane so far, this one included
        bool ended = true;      // and no other has started since
        int64_t served = 0;     // its served rows numbered so far
        uint64_t serial = 0;    // the process's count of operations: the entry's key with self_
        bool degraded = false;  // a row of it went to the fallback record, or was lost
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
        // The start row of an operation that needs no flush before its request: written with
        // its end as one row, or before the first row that needs it.
        FallbackRecord::Fields deferred;
    };

    // The three moments of an operation, on the thread that runs it (one operation at a time on
    // a lane). port: the device or endpoint the terminal's line names.
    // money: the operation moves money (the operation table's column): its start is durable
    // before its request goes out, and it is in doubt when no final answer came.
    void Started(Lane& lane, const std::string& operation, const std::string& fct,
                 const std::string& request, const std::string& port, bool money);
    void Served(Lane& lane, const std::string& fct, const std::string& request,
                const std::string& answer);
    // result: the result code ("" when none, as for an abort); fromTerminal: the code came from
    // the terminal's final response; requestSent: the request was on the line. A money
    // operation whose request went out and that got no final answer is in doubt. Returns the
    // entry's start row (0 when it has none in the database yet).
    int64_t Ended(Lane& lane, const std::string& result, bool fromTerminal,
                  const std::string& response, bool requestSent);
    Entry Running(Lane& lane);
    // Whether a row of the lane's last operation went to the fallback record or was lost.
    bool Degraded(Lane& lane);
    // An abort sent from another thread while `running` (taken before the send) held the
    // lane: one more served row of that operation, also when it ended meanwhile, on the disk
    // before Abort returns when its rows are durable. One whose start row was being written gets
    // it just after that row; one taken before any start or after the end is left out.
    // answer: what Abort returned ("" when the request went out).
    void AbortSent(Lane& lane, Entry running, const std::string& request,
                   const std::string& answer);

    // The same on the process's first lane.
    void Started(const std::string& operation, const std::string& fct, const std::string& request,
                 const std::string& port, bool money) {
        Started(lane_, operation, fct, request, port, money);
    }
    void Served(const std::string& fct, const std::string& request, const std::string& answer) {
        Served(lane_, fct, request, answer);
    }
    int64_t Ended(const std::string& result, bool fromTerminal, const std::string& response,
                  bool requestSent) {
        return Ended(lane_, result, fromTerminal, response, requestSent);
    }
    Entry Running() { return Running(lane_); }
    void AbortSent(Entry running, const std::string& request, const std::string& answer) {
        AbortSent(lane_, running, request, answer);
    }
    Lane& FirstLane() { return lane_; }

    // A final answer that came after its operation had ended in doubt settles the entry: it is
    // resolved with that answer and its code. False when the entry is not in doubt (or not
    // there). Durable, like every settling.
    bool SettleFromLateAnswer(int64_t id, const std::string& response);

    // The terminal's final response to the entry id, which ended without it (its time-out ran
    // out, its line went down) and arrived during a later operation: the entry keeps the result
    // its host was given, takes the response and is settled from it (result: the response's
    // code). Durable; nothing for an entry that has a response or is settled already.
    void LateAnswer(int64_t id, const std::string& result, const std::string& response);

    // What went wrong with the journal in this process ("" when nothing did).
    std::string Problem();
    bool IsOpen();
    // Rows of this process wait in its fallback record, or were lost.
    bool Degraded();

    // "display", "print", "input", "intermediate", "abort", or the function itself.
    static std::string Kind(const std::string& fct);

  private:
    CJournal();
    // Opens the file when it is not (again in a process made by fork); merges what waits.
    bool ready(bool mayOpen);
    bool open();
    void report(const std::string& what);
    void prune();
    void traceInDoubt();
    // Writes one row: to the database, or to the fallback record when it cannot take it.
    // Holding mutex_. Returns whether the database took it.
    using Fields = FallbackRecord::Fields;
    bool write(Entry& op, const Fields& row, bool durable);
    bool mergeOwn();
    bool merge(const std::string& path);
    int64_t idOf(uint64_t serial);
    bool settleLate(int64_t id, const std::string& code, const std::string& response);
    // Writes the lane's deferred start row, if any. Holding mutex_.
    void writeDeferred(Lane& lane, Entry& op);
    std::string keyOf(uint64_t serial) const;
    void degrade(const std::string& why);
    void afterFork();

    std::mutex mutex_;  // the file
    Database db_;
    FallbackRecord fallback_;
    bool enabled_ = false;
    std::string path_;   // as configured, for the traces
    std::string where_;  // the file it names from the directory it was configured in
    int keepDays_ = 0;
    int keepEntries_ = kDefaultKeepEntries;
    int64_t openedBy_ = 0;  // the pid that opened db_, or made the fallback record
    ProcessIdentity self_;
    bool reported_ = false;
    bool degraded_ = false;  // rows of this process wait in its record, or were lost
    bool lost_ = false;      // a row could be written nowhere
    std::string problem_;
    uint64_t serial_ = 0;

    Lane lane_;

    friend struct ForkHandlers;
};

}  // namespace journal

#endif
