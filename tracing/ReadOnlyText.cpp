#include "tracing/ReadOnlyText.h"

#include <link.h>

#include <cstdint>

namespace tracing {

namespace {

// The segments that are never writable, of the object this code was loaded with: one range
// from the lowest to the highest, since no writable segment lies between them (checked).
struct Range {
    uintptr_t from = 0;
    uintptr_t to = 0;
};

int collect(struct dl_phdr_info* info, size_t, void* data) {
    const auto here = reinterpret_cast<uintptr_t>(&IsReadOnlyText);
    bool ours = false;
    for (int i = 0; i < info->dlpi_phnum && !ours; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        ours = ph.p_type == PT_LOAD && here >= start && here < start + ph.p_memsz;
    }
    if (!ours) return 0;
    Range found{UINTPTR_MAX, 0};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0) continue;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (start < found.from) found.from = start;
        if (start + ph.p_memsz > found.to) found.to = start + ph.p_memsz;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) != 0 && start < found.to &&
            start + ph.p_memsz > found.from)
            return 1;  // writable data among them: no range is trusted
    }
    *static_cast<Range*>(data) = found;
    return 1;
}

const Range& readOnly() {
    static const Range range = [] {
        Range found;
        dl_iterate_phdr(collect, &found);
        return found;
    }();
    return range;
}

}  // namespace

bool IsReadOnlyText(const char* text, size_t size) {
    const Range& range = readOnly();
    const auto at = reinterpret_cast<uintptr_t>(text);
    return at >= range.from && at < range.to && size <= range.to - at;
}

}  // namespace tracing
