// What every flat C entry point needs at the boundary: no C++ exception crosses it, and strings
// handed out are malloc'ed copies the caller frees with VESKA_freeString.
#ifndef VESKA_API_CBOUNDARY_H
#define VESKA_API_CBOUNDARY_H

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "veska_api_c.h"

namespace capi {

// Runs fn, mapping every C++ exception to a status.
template <typename Fn>
int guarded(Fn fn) noexcept {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return VESKA_E_MEMORY;
    } catch (...) {
        return VESKA_E_INTERNAL;
    }
}

inline char* duplicate(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace capi

#endif
