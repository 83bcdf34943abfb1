// The journal's part of the flat C interface; like the rest of it, no C++ exception crosses.
#include <string>

#include "api/CBoundary.h"
#include "veska_api_c.h"
#include "veska_journal.h"

namespace {

// Escapes the two separators, tab and line feed, so that a value can never split a field or a
// line. The backslash is escaped too: a real tab becomes \t, while a backslash followed by t
// becomes \\t, and a reader can tell them apart.
void appendField(std::string& line, const std::string& value) {
    for (char c : value) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += c;
        }
    }
}

// Writes one line per entry, its eight fields parted by seven tabs and ended by a line feed.
// Readers find a field by its position, so the order of the array is part of the interface. No
// entries give an empty text.
std::string inDoubtLines(const VESKA_ECR_INTERFACE::Journal& journal) {
    std::string text;
    for (const auto& e : journal.InDoubt()) {
        const std::string fields[] = {
            std::to_string(e.id),  e.operation, e.function, e.started, e.startedLocal, e.port,
            std::to_string(e.pid), e.request};
        bool first = true;
        for (const auto& f : fields) {
            if (!first) text += '\t';
            first = false;
            appendField(text, f);
        }
        text += '\n';
    }
    return text;
}

}  // namespace

extern "C" {

int VESKA_journalInDoubt(char** list) {
    if (list == nullptr) return VESKA_E_ARGUMENT;
    *list = nullptr;
    return capi::guarded([&] {
        VESKA_ECR_INTERFACE::Journal journal;
        if (!journal.Ok()) return static_cast<int>(VESKA_E_JOURNAL);
        const std::string text = inDoubtLines(journal);
        // InDoubt returns an empty list on a failed read as well; without this check a failure
        // would look like a journal with nothing in doubt.
        if (!journal.Error().empty()) return static_cast<int>(VESKA_E_JOURNAL);
        char* copy = capi::duplicate(text);
        if (copy == nullptr) return static_cast<int>(VESKA_E_MEMORY);
        *list = copy;
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_journalResolve(long long id, const char* note) {
    if (note == nullptr) return VESKA_E_ARGUMENT;
    return capi::guarded([&] {
        VESKA_ECR_INTERFACE::Journal journal;
        if (!journal.Ok()) return static_cast<int>(VESKA_E_JOURNAL);
        switch (journal.Resolve(id, note)) {
            case VESKA_ECR_INTERFACE::Journal::Resolved:
                return static_cast<int>(VESKA_OK);
            // Both cases give the same status, so the caller cannot tell an unknown id from an
            // entry that is not in doubt.
            case VESKA_ECR_INTERFACE::Journal::NotFound:
            case VESKA_ECR_INTERFACE::Journal::NotInDoubt:
                return static_cast<int>(VESKA_E_NOT_FOUND);
            case VESKA_ECR_INTERFACE::Journal::Failed:
                break;
        }
        return static_cast<int>(VESKA_E_JOURNAL);
    });
}

}  // extern "C"
