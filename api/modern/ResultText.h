// The texts of the result codes for the modern interfaces: the result table's French message
// and an English one.
#ifndef VESKA_API_MODERN_RESULTTEXT_H
#define VESKA_API_MODERN_RESULTTEXT_H

namespace veska {
namespace detail {

// nullptr for a code without a message, unknown codes included.
const char* frenchMessage(const char* code) noexcept;
const char* englishMessage(const char* code) noexcept;

}  // namespace detail
}  // namespace veska

#endif
