#include "tracing/ReadOnlyText.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace tracing {

namespace {

struct Range {
    uintptr_t from = 0;
    uintptr_t to = 0;
};

// The sections of this module's image that hold data and are never writable (.rdata, where the
// string literals are): the image's layout puts writable data among them, so each is its own
// range.
std::vector<Range> collect() {
    std::vector<Range> found;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&IsReadOnlyText), &module))
        return found;
    const auto base = reinterpret_cast<uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return found;
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<uintptr_t>(dos->e_lfanew));
    if (nt->Signature != IMAGE_NT_SIGNATURE) return found;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        const DWORD c = section->Characteristics;
        if ((c & IMAGE_SCN_MEM_WRITE) != 0 || (c & IMAGE_SCN_CNT_INITIALIZED_DATA) == 0) continue;
        const uintptr_t start = base + section->VirtualAddress;
        found.push_back({start, start + section->Misc.VirtualSize});
    }
    return found;
}

const std::vector<Range>& readOnly() {
    static const std::vector<Range> ranges = collect();
    return ranges;
}

}  // namespace

bool IsReadOnlyText(const char* text, size_t size) {
    const auto at = reinterpret_cast<uintptr_t>(text);
    for (const Range& range : readOnly())
        if (at >= range.from && at < range.to && size <= range.to - at) return true;
    return false;
}

}  // namespace tracing
