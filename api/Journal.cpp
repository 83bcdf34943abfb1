// The host's view of the journal: its own connection to the file, apart from the one the
// operations write through.
#include <memory>

#include "journal/Database.h"
#include "journal/JournalReader.h"
#include "journal/ProcessIdentity.h"
#include "journal/Rows.h"
#include "message/JournalSettings.h"
#include "veska_journal.h"

namespace VESKA_ECR_INTERFACE {

// Error holds the text of a journal that is turned off or of the latest read or resolve; a failure
// to open is kept by db itself.
struct Journal::Impl {
    journal::Database db;
    std::string error;

    // What tills that are gone left in their fallback records is part of the journal: it is
    // merged before anything is read.
    void open(const std::string& path) {
        // The merge needs an open database, so a failed open skips it and leaves Ok() false.
        if (db.open(path, false))
            journal::rows::MergeGone(db, path, journal::ProcessIdentity::Current());
    }
};

Journal::Journal() : impl(new Impl) {
    const JournalSettings settings = JournalSettings::FromConfigFile();
    if (!settings.enabled) {
        // The database is never opened on this path, so Ok() stays false and Error() returns this
        // text.
        impl->error = "the journal is turned off in the configuration";
        return;
    }
    impl->open(settings.path);
}

Journal::Journal(const std::string& path) : impl(new Impl) {
    impl->open(path);
}

Journal::~Journal() {
    delete impl;
}

bool Journal::Ok() const {
    return impl->db.isOpen();
}

// With the database closed, the text set by the constructor wins, then the path with the
// database's own error. With it open, this is the error of the last List, Entry or Resolve, empty
// if that succeeded.
std::string Journal::Error() const {
    if (!impl->error.empty() && !impl->db.isOpen()) return impl->error;
    if (!impl->db.isOpen()) return impl->db.path() + ": " + impl->db.error();
    return impl->error;
}

std::string Journal::Path() const {
    return impl->db.path();
}

// An empty list can mean no match or a failed read; only Error(), asked before the next call,
// tells which.
std::vector<JournalEntry> Journal::List(const JournalQuery& query) const {
    std::vector<JournalEntry> entries;
    if (!impl->db.isOpen()) return entries;
    journal::JournalReader reader(impl->db);
    impl->error = reader.List(query, &entries) ? "" : impl->db.lastError();
    return entries;
}

std::vector<JournalEntry> Journal::InDoubt() const {
    JournalQuery query;
    query.inDoubtOnly = true;
    return List(query);
}

bool Journal::Entry(long long id, JournalEntry* entry) const {
    if (!impl->db.isOpen() || entry == nullptr) return false;
    journal::JournalReader reader(impl->db);
    // Negative is a failed read, zero no such entry, positive found. The caller gets false for the
    // first two and tells them apart by Error().
    const int found = reader.Entry(id, entry);
    impl->error = found < 0 ? impl->db.lastError() : "";
    return found > 0;
}

Journal::ResolveResult Journal::Resolve(long long id, const std::string& note) {
    if (!impl->db.isOpen()) return Failed;
    journal::JournalReader reader(impl->db);
    const ResolveResult r = reader.Resolve(id, note);
    impl->error = r == Failed ? impl->db.lastError() : "";
    return r;
}

}  // namespace VESKA_ECR_INTERFACE
