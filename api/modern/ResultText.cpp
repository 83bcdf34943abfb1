/*
 * Passes the code unchanged to the VeskaConsts lookups and returns their pointer uncopied, with no
 * fallback between the languages.
 */
#include "api/modern/ResultText.h"

#include "message/ResultCodes.h"

namespace veska {
namespace detail {

const char* frenchMessage(const char* code) noexcept {
    return VeskaConsts::resultMessage(code);
}

const char* englishMessage(const char* code) noexcept {
    return VeskaConsts::resultMessageEnglish(code);
}

}  // namespace detail
}  // namespace veska
