// The flat C readers of containers and results, over veska::Container and veska::Result. No
// C++ exception crosses them.
// The first reader's own entry point is defined here under its name.
#define VESKA_C_FIRST_NAMES
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "api/CBoundary.h"
#include "api/modern/CSource.h"
#include "api/modern/ResultText.h"
#include "veska/Container.h"
#include "veska/Result.h"
#include "veska_api_c.h"

// Owns the parsed items. The pointers that the readers below hand out lead into it, so it has to
// outlive their use.
struct VESKA_Items {
    veska::Container container;
};

namespace {

using capi::guarded;
using capi::sourceCode;

// Both public parsers come here and differ only in formatStatus, the status given for malformed
// text. In that case *items is still set and holds the items read before the fault, so the caller
// has to free it then too, and errorOffset is written only then. A null text of size 0 is read as
// empty text and gives zero items.
int parse(const char* text, size_t size, VESKA_Items** items, size_t* errorOffset,
          int formatStatus) {
    if (items == nullptr) return VESKA_E_ARGUMENT;
    *items = nullptr;
    if (text == nullptr && size != 0) return VESKA_E_ARGUMENT;
    return guarded([&] {
        auto* parsed = new VESKA_Items;
        size_t offset = 0;
        const bool ok =
            veska::Container::tryParse(std::string_view(text != nullptr ? text : "", size),
                                       &parsed->container, nullptr, &offset);
        *items = parsed;
        if (ok) return static_cast<int>(VESKA_OK);
        if (errorOffset != nullptr) *errorOffset = offset;
        return formatStatus;
    });
}

}  // namespace

extern "C" {

int VESKA_containerParse(const char* text, size_t size, VESKA_Items** items, size_t* errorOffset) {
    return parse(text, size, items, errorOffset, VESKA_E_FORMAT);
}

int VESKA_parseContainer(const char* text, size_t size, VESKA_Items** items, size_t* errorOffset) {
    return parse(text, size, items, errorOffset, VESKA_E_FORMAT_V1);
}

size_t VESKA_itemCount(const VESKA_Items* items) {
    return items != nullptr ? items->container.size() : 0;
}

// The list is flat: a group is an entry of its own, followed by its members at a depth one higher,
// so index runs through all levels. item->value is borrowed from items and ends with
// VESKA_freeItems.
int VESKA_itemAt(const VESKA_Items* items, size_t index, VESKA_Item* item) {
    if (items == nullptr || item == nullptr || index >= items->container.size())
        return VESKA_E_ARGUMENT;
    const veska::Item& source = items->container.items()[index];
    // Clearing first leaves zero bytes behind a tag shorter than the four bytes copied next.
    std::memset(item, 0, sizeof *item);
    std::memcpy(item->tag, source.tag.data(), source.tag.size() < 4 ? source.tag.size() : 4);
    item->value = source.value.c_str();
    item->length = source.value.size();
    item->group = source.group ? 1 : 0;
    item->depth = source.depth;
    item->offset = source.offset;
    return VESKA_OK;
}

// Finds members of groups as well as top-level items, and the first match in text order wins.
// length stays untouched when nothing matches, so the caller has to test the pointer.
const char* VESKA_findItem(const VESKA_Items* items, const char* tag, size_t* length) {
    if (items == nullptr || tag == nullptr) return nullptr;
    for (const veska::Item& item : items->container)
        if (!item.group && item.tag == tag) {
            if (length != nullptr) *length = item.value.size();
            return item.value.c_str();
        }
    return nullptr;
}

void VESKA_freeItems(VESKA_Items* items) {
    delete items;
}

int VESKA_describeItems(const VESKA_Items* items, char** text) {
    if (text == nullptr) return VESKA_E_ARGUMENT;
    *text = nullptr;
    if (items == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        const std::string described = items->container.describe();
        // The copy comes from malloc, so it is released with free and not with delete. The extra
        // byte holds the terminator.
        char* copy = static_cast<char*>(std::malloc(described.size() + 1));
        if (copy == nullptr) return static_cast<int>(VESKA_E_MEMORY);
        std::memcpy(copy, described.c_str(), described.size() + 1);
        *text = copy;
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_resultOf(const char* DC2, const char* DC3, int abortRequest, char code[5], int* source) {
    if (code == nullptr) return VESKA_E_ARGUMENT;
    // Emptied before the guarded part, so that an exception leaves an empty string and not what
    // the buffer held.
    code[0] = '\0';
    return guarded([&] {
        veska::Result r = veska::Result::fromOutputs(DC2 != nullptr ? DC2 : "",
                                                     DC3 != nullptr ? DC3 : "", abortRequest != 0);
        const size_t n = r.code().size() < 4 ? r.code().size() : 4;
        std::memcpy(code, r.code().data(), n);
        code[n] = '\0';
        if (source != nullptr) *source = sourceCode(r.source());
        return static_cast<int>(VESKA_OK);
    });
}

const char* VESKA_resultMessage(const char* code) {
    return veska::detail::frenchMessage(code);
}

const char* VESKA_resultMessageEnglish(const char* code) {
    return veska::detail::englishMessage(code);
}

}  // extern "C"
