// The flat C terminals, over veska::Terminal. No C++ exception crosses them.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api/CBoundary.h"
#include "api/modern/CSource.h"
#include "veska/Terminal.h"
#include "veska_api_c.h"

struct VESKA_Terminal {
    veska::Terminal terminal;
};

namespace {

using capi::duplicate;
using capi::guarded;
using capi::sourceCode;

}  // namespace

extern "C" {

VESKA_Terminal* VESKA_terminalOpen(int port, int* configured) {
    return VESKA_terminalOpenIn(port, nullptr, configured);
}

VESKA_Terminal* VESKA_terminalOpenIn(int port, const char* workingDirectory, int* configured) {
    try {
        auto* t = new VESKA_Terminal;
        const bool ok = t->terminal.open(port, workingDirectory != nullptr ? workingDirectory : "");
        if (configured != nullptr) *configured = ok ? 1 : 0;
        return t;
    } catch (...) {
        return nullptr;
    }
}

void VESKA_terminalClose(VESKA_Terminal* terminal) {
    try {
        delete terminal;
    } catch (...) {
    }
}

int VESKA_terminalSetEvents(VESKA_Terminal* terminal, const VESKA_TerminalEvents* events,
                            void* user) {
    if (terminal == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        veska::Events& e = terminal->terminal.events();
        auto abortSent = std::move(e.abortSent);
        e = veska::Events();
        e.abortSent = std::move(abortSent);
        if (events == nullptr) return static_cast<int>(VESKA_OK);
        const VESKA_TerminalEvents c = *events;
        if (c.display != nullptr)
            e.display = [c, user](const veska::Container& dc) {
                c.display(user, dc.raw().c_str(), dc.raw().size());
            };
        if (c.print != nullptr)
            e.print = [c, user](const veska::Container& dc) {
                c.print(user, dc.raw().c_str(), dc.raw().size());
            };
        if (c.intermediate != nullptr)
            e.intermediate = [c, user](const veska::Container& dc) {
                c.intermediate(user, dc.raw().c_str(), dc.raw().size());
            };
        if (c.input != nullptr)
            e.input = [c, user](const veska::Container& dc) {
                std::string answer;
                c.input(user, dc.raw().c_str(), dc.raw().size(),
                        reinterpret_cast<VESKA_Answer*>(&answer));
                veska::Container read;
                veska::Container::tryParse(answer, &read);
                return read;
            };
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_terminalRun(VESKA_Terminal* terminal, int operation, const char* input, size_t size,
                      char code[5], int* source, char** DC2, char** DC3) {
    if (DC2 != nullptr) *DC2 = nullptr;
    if (DC3 != nullptr) *DC3 = nullptr;
    if (terminal == nullptr || code == nullptr || (input == nullptr && size != 0))
        return VESKA_E_ARGUMENT;
    code[0] = '\0';
    if (operation < 0 || operation >= VESKA_OP_COUNT) return VESKA_E_OPERATION;
    return guarded([&] {
        veska::Result r =
            terminal->terminal.run(static_cast<veska::Operation>(operation),
                                   std::string_view(input != nullptr ? input : "", size));
        const size_t n = r.code().size() < 4 ? r.code().size() : 4;
        std::memcpy(code, r.code().data(), n);
        code[n] = '\0';
        if (source != nullptr) *source = sourceCode(r.source());
        char* copy2 = DC2 != nullptr ? duplicate(r.resultItem()) : nullptr;
        char* copy3 = DC3 != nullptr ? duplicate(r.responseText()) : nullptr;
        if ((DC2 != nullptr && copy2 == nullptr) || (DC3 != nullptr && copy3 == nullptr)) {
            std::free(copy2);
            std::free(copy3);
            return static_cast<int>(VESKA_E_MEMORY);
        }
        if (DC2 != nullptr) *DC2 = copy2;
        if (DC3 != nullptr) *DC3 = copy3;
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_terminalCancel(VESKA_Terminal* terminal, int* outcome) {
    if (terminal == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        const veska::CancelOutcome done = terminal->terminal.cancel();
        if (outcome != nullptr)
            *outcome = done == veska::CancelOutcome::Sent         ? VESKA_CANCEL_SENT
                       : done == veska::CancelOutcome::NotRunning ? VESKA_CANCEL_NOT_RUNNING
                       : done == veska::CancelOutcome::Pending    ? VESKA_CANCEL_PENDING
                                                                  : VESKA_CANCEL_LINE_DOWN;
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_terminalSetAbortSent(VESKA_Terminal* terminal, VESKA_AbortSentFunction fn, void* user) {
    if (terminal == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        veska::Events& e = terminal->terminal.events();
        if (fn == nullptr)
            e.abortSent = nullptr;
        else
            e.abortSent = [fn, user](veska::Operation op) { fn(user, static_cast<int>(op)); };
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_terminalSetLateAnswer(VESKA_Terminal* terminal, VESKA_LateAnswerFunction fn, void* user) {
    if (terminal == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        veska::Events& e = terminal->terminal.events();
        if (fn == nullptr)
            e.lateAnswer = nullptr;
        else
            e.lateAnswer = [fn, user](veska::Operation op, const veska::Container& response) {
                const std::string& raw = response.raw();
                fn(user, static_cast<int>(op), raw.c_str(), raw.size());
            };
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_setLogFunction(VESKA_LogFunction fn, void* user) {
    return guarded([&] {
        if (fn == nullptr) {
            veska::setLogSink(nullptr);
            return static_cast<int>(VESKA_OK);
        }
        veska::setLogSink([fn, user](int level, std::string_view text) {
            const std::string copy(text);
            fn(user, level, copy.c_str(), copy.size());
        });
        return static_cast<int>(VESKA_OK);
    });
}

}  // extern "C"
