// The journal's part of the flat C interface; like the rest of it, no C++ exception crosses.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "veska_api_c.h"
#include "veska_journal.h"

namespace {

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
    try {
        VESKA_ECR_INTERFACE::Journal journal;
        if (!journal.Ok()) return VESKA_E_JOURNAL;
        const std::string text = inDoubtLines(journal);
        if (!journal.Error().empty()) return VESKA_E_JOURNAL;
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (copy == nullptr) return VESKA_E_MEMORY;
        std::memcpy(copy, text.c_str(), text.size() + 1);
        *list = copy;
        return VESKA_OK;
    } catch (const std::bad_alloc&) {
        return VESKA_E_MEMORY;
    } catch (...) {
        return VESKA_E_INTERNAL;
    }
}

int VESKA_journalResolve(long long id, const char* note) {
    if (note == nullptr) return VESKA_E_ARGUMENT;
    try {
        VESKA_ECR_INTERFACE::Journal journal;
        if (!journal.Ok()) return VESKA_E_JOURNAL;
        switch (journal.Resolve(id, note)) {
            case VESKA_ECR_INTERFACE::Journal::Resolved:
                return VESKA_OK;
            case VESKA_ECR_INTERFACE::Journal::NotFound:
            case VESKA_ECR_INTERFACE::Journal::NotInDoubt:
                return VESKA_E_NOT_FOUND;
            case VESKA_ECR_INTERFACE::Journal::Failed:
                break;
        }
        return VESKA_E_JOURNAL;
    } catch (const std::bad_alloc&) {
        return VESKA_E_MEMORY;
    } catch (...) {
        return VESKA_E_INTERNAL;
    }
}

}  // extern "C"
