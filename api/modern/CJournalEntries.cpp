// The journal's entries in doubt as a list to walk, for hosts that read fields rather than
// text. No C++ exception crosses.
#include <memory>
#include <string>
#include <vector>

#include "api/CBoundary.h"
#include "api/modern/CSized.h"
#include "veska_api_c.h"
#include "veska_journal.h"

struct VESKA_Journal {
    std::unique_ptr<VESKA_ECR_INTERFACE::Journal> journal;
};

// A snapshot taken by VESKA_journalListInDoubt: entries settled afterwards stay in it, and the
// strings given out by VESKA_journalEntryAt point into it.
struct VESKA_JournalEntries {
    std::vector<VESKA_ECR_INTERFACE::JournalEntry> entries;
};

namespace {

// The smallest size accepted from a caller. It has to stay at the first version's size when
// members are appended, or callers built with the shorter struct would be refused.
constexpr size_t kFirstEntry = sizeof(VESKA_JournalEntry);

}  // namespace

extern "C" {

// A null path opens the journal through its default constructor. *journal is set only with
// VESKA_OK.
int VESKA_journalOpen(const char* path, VESKA_Journal** journal) {
    if (journal == nullptr) return VESKA_E_ARGUMENT;
    *journal = nullptr;
    return capi::guarded([&] {
        auto opened = std::make_unique<VESKA_Journal>();
        opened->journal = path != nullptr
                              ? std::make_unique<VESKA_ECR_INTERFACE::Journal>(std::string(path))
                              : std::make_unique<VESKA_ECR_INTERFACE::Journal>();
        // Returning here lets the unique_ptr destroy the half-opened journal; ownership passes to
        // the caller only at release().
        if (!opened->journal->Ok()) return static_cast<int>(VESKA_E_JOURNAL);
        *journal = opened.release();
        return static_cast<int>(VESKA_OK);
    });
}

void VESKA_journalClose(VESKA_Journal* journal) {
    try {
        delete journal;
    } catch (...) {
    }
}

int VESKA_journalListInDoubt(VESKA_Journal* journal, VESKA_JournalEntries** entries) {
    if (entries == nullptr) return VESKA_E_ARGUMENT;
    *entries = nullptr;
    if (journal == nullptr) return VESKA_E_ARGUMENT;
    return capi::guarded([&] {
        auto list = std::make_unique<VESKA_JournalEntries>();
        list->entries = journal->journal->InDoubt();
        // An empty list alone could mean either no entry in doubt or a failed read, so the error
        // text decides which it is.
        if (!journal->journal->Error().empty()) return static_cast<int>(VESKA_E_JOURNAL);
        *entries = list.release();
        return static_cast<int>(VESKA_OK);
    });
}

size_t VESKA_journalEntryCount(const VESKA_JournalEntries* entries) {
    return entries != nullptr ? entries->entries.size() : 0;
}

// The strings are borrowed from the list and end with VESKA_journalFreeEntries. The caller sets
// entry->size beforehand: only that many bytes are written, and a null entry or too small a size
// is refused by writeSized.
int VESKA_journalEntryAt(const VESKA_JournalEntries* entries, size_t index,
                         VESKA_JournalEntry* entry) {
    if (entries == nullptr || index >= entries->entries.size()) return VESKA_E_ARGUMENT;
    const VESKA_ECR_INTERFACE::JournalEntry& e = entries->entries[index];
    VESKA_JournalEntry out{};
    out.size = sizeof out;
    out.id = e.id;
    out.operation = e.operation.c_str();
    out.function = e.function.c_str();
    out.started = e.started.c_str();
    out.startedLocal = e.startedLocal.c_str();
    out.port = e.port.c_str();
    out.pid = e.pid;
    out.request = e.request.c_str();
    out.requestSize = e.request.size();
    return capi::writeSized(out, kFirstEntry, entry) ? VESKA_OK : VESKA_E_ARGUMENT;
}

void VESKA_journalFreeEntries(VESKA_JournalEntries* entries) {
    delete entries;
}

// An unknown id and an entry no longer in doubt give the same status, so settling twice reports
// VESKA_E_NOT_FOUND the second time.
int VESKA_journalSettle(VESKA_Journal* journal, long long id, const char* note) {
    if (journal == nullptr || note == nullptr) return VESKA_E_ARGUMENT;
    return capi::guarded([&] {
        switch (journal->journal->Resolve(id, note)) {
            case VESKA_ECR_INTERFACE::Journal::Resolved:
                return static_cast<int>(VESKA_OK);
            case VESKA_ECR_INTERFACE::Journal::NotFound:
            case VESKA_ECR_INTERFACE::Journal::NotInDoubt:
                return static_cast<int>(VESKA_E_NOT_FOUND);
            // Falls to the return below, which also answers for a value outside the enumerators.
            case VESKA_ECR_INTERFACE::Journal::Failed:
                break;
        }
        return static_cast<int>(VESKA_E_JOURNAL);
    });
}

}  // extern "C"
