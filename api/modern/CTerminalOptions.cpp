// The terminal's calls that take structs by size, over the flat C terminal calls.
#include <cstddef>

#include "api/modern/CSized.h"
#include "veska_api_c.h"

namespace {

// The sizes of the first versions: later members are optional.
constexpr size_t kFirstCallbacks = sizeof(VESKA_TerminalCallbacks);
// Sizes below this are refused, so it has to stay fixed when members are appended to the struct.
constexpr size_t kFirstOptions = sizeof(VESKA_TerminalOptions);

}  // namespace

extern "C" {

// A null callbacks removes the events and abortSent as well; a struct that is too small changes
// nothing.
int VESKA_terminalSetCallbacks(VESKA_Terminal* terminal, const VESKA_TerminalCallbacks* callbacks,
                               void* user) {
    if (terminal == nullptr) return VESKA_E_ARGUMENT;
    VESKA_TerminalCallbacks c;
    if (callbacks != nullptr && !capi::readSized(callbacks, kFirstCallbacks, &c))
        return VESKA_E_ARGUMENT;
    if (callbacks == nullptr) {
        const int status = VESKA_terminalSetEvents(terminal, nullptr, nullptr);
        return status != VESKA_OK ? status : VESKA_terminalSetAbortSent(terminal, nullptr, nullptr);
    }
    // Filled by position, so this order has to follow the member order of VESKA_TerminalEvents.
    const VESKA_TerminalEvents events = {c.display, c.print, c.input, c.intermediate};
    const int status = VESKA_terminalSetEvents(terminal, &events, user);
    // VESKA_terminalSetEvents keeps the earlier abortSent, hence the second call. It is skipped
    // when the first one failed.
    return status != VESKA_OK ? status : VESKA_terminalSetAbortSent(terminal, c.abortSent, user);
}

int VESKA_terminalOpenWith(const VESKA_TerminalOptions* options, VESKA_Terminal** terminal,
                           int* configured) {
    if (terminal == nullptr) return VESKA_E_ARGUMENT;
    *terminal = nullptr;
    VESKA_TerminalOptions o;
    // Null options are refused here too, as readSized gives false for them.
    if (!capi::readSized(options, kFirstOptions, &o)) return VESKA_E_ARGUMENT;
    *terminal = VESKA_terminalOpenIn(o.port, o.workingDirectory, configured);
    // VESKA_terminalOpenIn gives no reason for a null handle, so each such failure is reported as
    // VESKA_E_MEMORY.
    return *terminal != nullptr ? VESKA_OK : VESKA_E_MEMORY;
}

}  // extern "C"
