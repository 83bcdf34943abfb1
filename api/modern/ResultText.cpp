#include "api/modern/ResultText.h"

#include <cstring>

#include "message/ResultCodes.h"

namespace veska {
namespace detail {

namespace {

struct English {
    const char* code;
    const char* message;
};

// The result table's messages, in English; "106D" and "106E" have none in either language.
constexpr English kEnglish[] = {
    {"0000", "Completed successfully."},
    {"1050", "ECR - EFT connection failed."},
    {"1051", "Session could not be opened: no terminal connection."},
    {"1052", "Session could not be opened: no session number could be assigned."},
    {"1053", "Card unreadable or invalid."},
    {"1054", "Wrong card code."},
    {"1055", "Payment not possible: no session available."},
    {"1056", "Payment not possible: declined by the provider."},
    {"1057", "Payment not possible: incorrect data supplied (manual payment)."},
    {"1058", "The operation could not be aborted."},
    {"1059", "The transaction to cancel was not found."},
    {"105A", "The transaction could not be cancelled."},
    {"105B", "Session could not be closed: operations are not finished."},
    {"105C", "Session could not be closed: no session available."},
    {"105D", "Sign-off not possible: a session is still open."},
    {"105E", "Forced end of day succeeded."},
    {"105F", "Forced end of day failed."},
    {"1060", "Forced end of day not possible."},
    {"1061", "Manual upload failed or not allowed."},
    {"1062", "Session could not be opened: the current session is not closed."},
    {"1063", "Connection failed: already connected."},
    {"1064", "Manual upload failed: no session available"},
    {"1065", "Manual upload failed: incorrect session number supplied."},
    {"1066", "Operation not possible: no session available."},
    {"1067", "Operation not possible: incorrect session number supplied."},
    {"1068", "The operation failed."},
    {"1069", "Session could not be closed: incorrect session number supplied"},
    {"106A", "Payment not possible: incorrect session number supplied."},
    {"106B", "Operation failed: time-out"},
    {"106C", "Operation not possible: terminal busy"},
    {"1100", "Empty data container."},
};

}  // namespace

const char* frenchMessage(const char* code) noexcept {
    return VeskaConsts::resultMessage(code);
}

const char* englishMessage(const char* code) noexcept {
    if (code == nullptr) return nullptr;
    for (const auto& entry : kEnglish)
        if (std::strcmp(entry.code, code) == 0) return entry.message;
    return nullptr;
}

}  // namespace detail
}  // namespace veska
