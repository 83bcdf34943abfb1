// Containers built from C, over veska::Container. No C++ exception crosses.
#include <stdexcept>
#include <string>
#include <string_view>

#include "api/CBoundary.h"
#include "veska/Container.h"
#include "veska_api_c.h"

struct VESKA_Container {
    veska::Container container;
};

namespace {

// Builds into a copy, so that a refused item leaves the container as it was.
template <typename Fn>
int change(VESKA_Container* target, Fn fn) {
    return capi::guarded([&] {
        try {
            veska::Container next = target->container;
            fn(next);
            target->container = std::move(next);
            return static_cast<int>(VESKA_OK);
        } catch (const std::length_error&) {
            return static_cast<int>(VESKA_E_FORMAT);
        } catch (const std::invalid_argument&) {
            return static_cast<int>(VESKA_E_ARGUMENT);
        }
    });
}

}  // namespace

extern "C" {

VESKA_Container* VESKA_containerNew(void) {
    try {
        return new VESKA_Container;
    } catch (...) {
        return nullptr;
    }
}

int VESKA_containerAdd(VESKA_Container* container, const char* tag, const char* value,
                       size_t length) {
    if (container == nullptr || tag == nullptr || (value == nullptr && length != 0))
        return VESKA_E_ARGUMENT;
    const std::string_view v(value != nullptr ? value : "", length);
    return change(container, [&](veska::Container& c) { c.add(tag, v); });
}

int VESKA_containerAddGroup(VESKA_Container* container, const char* tag,
                            const VESKA_Container* group) {
    if (container == nullptr || tag == nullptr || group == nullptr) return VESKA_E_ARGUMENT;
    // The group may be the container itself: its items as they were before.
    const veska::Container items = group->container;
    return change(container, [&](veska::Container& c) { c.group(tag, items); });
}

const char* VESKA_containerText(const VESKA_Container* container, size_t* size) {
    if (container == nullptr) {
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    if (size != nullptr) *size = container->container.raw().size();
    return container->container.raw().c_str();
}

void VESKA_containerFree(VESKA_Container* container) {
    delete container;
}

}  // extern "C"
