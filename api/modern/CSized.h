// The structs of the C interface that begin with their size: what the caller's size covers is
// read, the rest is taken as zero, and a size below the first version's is refused.
#ifndef VESKA_API_MODERN_CSIZED_H
#define VESKA_API_MODERN_CSIZED_H

#include <cstddef>
#include <cstring>

namespace capi {

// Copies *from into *to as far as from->size reaches; false when it is below firstSize.
template <typename T>
bool readSized(const T* from, size_t firstSize, T* to) {
    std::memset(to, 0, sizeof *to);
    if (from == nullptr || from->size < firstSize) return false;
    std::memcpy(to, from, from->size < sizeof *to ? from->size : sizeof *to);
    return true;
}

// Copies value into *to as far as to->size reaches (to->size stays); false when it is below
// firstSize.
template <typename T>
bool writeSized(const T& value, size_t firstSize, T* to) {
    if (to == nullptr || to->size < firstSize) return false;
    const size_t size = to->size;
    std::memcpy(to, &value, size < sizeof value ? size : sizeof value);
    to->size = size;
    return true;
}

}  // namespace capi

#endif
