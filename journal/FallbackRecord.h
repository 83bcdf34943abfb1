// The journal's rows that the database could not take at once (its lock held past the busy
// time-out, a full disk, a damaged or missing file, a folder the process may not write): each
// is appended as one line to a file of this process beside the database, flushed to the disk
// as the database would have flushed it, and merged into the database by the next writer that
// can. A line is whole or ignored: a process killed in the middle of one leaves no half row.
#ifndef VESKA_JOURNAL_FALLBACKRECORD_H
#define VESKA_JOURNAL_FALLBACKRECORD_H

#include <string>
#include <vector>

#include "journal/ProcessIdentity.h"

namespace journal {

// One field of a row. A type of the library's own, so that the containers of it are the
// library's own too and stay out of its exports.
struct Field : std::string {
    using std::string::string;
    Field(const std::string& s) : std::string(s) {}  // NOLINT: a field is any text
};

class FallbackRecord {
  public:
    using Fields = std::vector<Field>;

    // <database>.fallback-<pid>-<start ticks>: the writer is known from the name alone.
    static std::string PathFor(const std::string& database, const ProcessIdentity& self);
    // The records of any process beside the database, with their writers.
    struct Found {
        std::string path;
        ProcessIdentity writer;
    };
    static std::vector<Found> Beside(const std::string& database);
    // The whole lines of a record, split into fields.
    static std::vector<Fields> Read(const std::string& path);
    // A few kilobytes kept on the database's disk, given up when it fills so that the record
    // can still be written there.
    static void Reserve(const std::string& database);

    FallbackRecord() = default;
    ~FallbackRecord();
    FallbackRecord(const FallbackRecord&) = delete;
    FallbackRecord& operator=(const FallbackRecord&) = delete;

    // Appends one line; flush: on the disk before it returns. False with why when it could not.
    bool Append(const std::string& database, const ProcessIdentity& self, const Fields& fields,
                bool flush, std::string* why);
    // Lines are waiting in this process's record.
    bool Pending() const { return pending_; }
    const std::string& Path() const { return path_; }
    // Everything in it has been merged: it is emptied (and removed).
    void Merged();
    // A process made by fork has a record of its own: the parent's descriptor is let go.
    void Abandon();

  private:
    bool openFor(const std::string& database, const ProcessIdentity& self, std::string* why);

    int fd_ = -1;
    std::string path_;
    bool pending_ = false;
};

}  // namespace journal

#endif
