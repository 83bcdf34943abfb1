// The flat C terminals, over veska::Terminal. No C++ exception crosses them.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "api/CBoundary.h"
#include "api/modern/CSized.h"
#include "api/modern/CSource.h"
#include "veska/Terminal.h"
#include "veska_api_c.h"

// The object behind a handle. Hosts never hold its address, only the number that g_live maps to
// it. outcomeMutex is separate from g_liveMutex and held just for the copying of outcome, so
// asking for the last outcome does not wait for a run to end.
struct VESKA_Terminal {
    veska::Terminal terminal;
    // The outcome of the last run, read from any thread.
    std::mutex outcomeMutex;
    VESKA_Outcome outcome{};
};

namespace {

using capi::duplicate;
using capi::guarded;
using capi::sourceCode;

// The outcome's first version, which later ones only extend.
constexpr size_t kFirstOutcome = sizeof(VESKA_Outcome);

// The live terminals, by handle: a number never given out twice, so that a closed handle stays
// refused even when a new terminal takes the same memory. A closed one is destroyed once the
// calls under way on it from other threads have returned, or by the last of its own thread's
// calls when it was closed from inside one of its events.
// A thread with a call under way (a type of this file's own: a container of a standard type
// alone would add its instantiation to the library's exports).
struct Caller {
    std::thread::id thread;
};
// One entry of the registry. callers holds one element for each call under way, not for each
// thread; closed turns new calls away while the old ones finish.
struct Live {
    VESKA_Terminal* object = nullptr;
    std::vector<Caller> callers;
    bool closed = false;
};
// Guards g_live, the entries in it and g_lastHandle.
std::mutex g_liveMutex;
// Shared by the closes of all terminals, which is why it is signalled with notify_all.
std::condition_variable g_callEnded;
// Allocated and never destroyed, so that a call made while the process is shutting down still
// finds a valid map.
auto& g_live = *new std::map<const VESKA_Terminal*, Live>;
uintptr_t g_lastHandle = 0;

// A call on a live terminal, which close waits for; get() is nullptr for a handle that is not
// (or no longer) a live terminal.
class Call {
  public:
    // Looks up and registers under one lock, so close cannot slip in between the check of closed
    // and the entry in callers.
    explicit Call(VESKA_Terminal* handle) {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        auto it = g_live.find(handle);
        if (it == g_live.end() || it->second.closed) return;
        it->second.callers.push_back(Caller{std::this_thread::get_id()});
        handle_ = handle;
        terminal_ = it->second.object;
    }
    ~Call() {
        if (terminal_ == nullptr) return;
        bool destroy = false;
        {
            std::lock_guard<std::mutex> lock(g_liveMutex);
            Live& live = g_live.at(handle_);
            // Removes one entry, not all of this thread's. When an event inside a run calls
            // cancel, the thread is listed twice: the end of cancel takes one away, and the other
            // keeps the terminal alive until the run returns.
            live.callers.erase(std::find_if(live.callers.begin(), live.callers.end(), [](Caller c) {
                return c.thread == std::this_thread::get_id();
            }));
            // True only for the last call on a terminal that was closed meanwhile. The entry
            // leaves the map under the same lock, so no one else can reach the object.
            destroy = live.closed && live.callers.empty();
            if (destroy) g_live.erase(handle_);
        }
        g_callEnded.notify_all();
        // Done after the lock is released, so that the terminal's destructor does not hold up
        // calls on other terminals.
        if (destroy) delete terminal_;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    VESKA_Terminal* get() const { return terminal_; }

  private:
    VESKA_Terminal* handle_ = nullptr;
    VESKA_Terminal* terminal_ = nullptr;
};

}  // namespace

extern "C" {

VESKA_Terminal* VESKA_terminalOpen(int port, int* configured) {
    return VESKA_terminalOpenIn(port, nullptr, configured);
}

// Returns nullptr only when an exception was caught. A terminal whose open() gave false still gets
// a handle, with *configured at 0, and has to be closed like any other.
VESKA_Terminal* VESKA_terminalOpenIn(int port, const char* workingDirectory, int* configured) {
    try {
        auto* t = new VESKA_Terminal;
        const bool ok = t->terminal.open(port, workingDirectory != nullptr ? workingDirectory : "");
        if (configured != nullptr) *configured = ok ? 1 : 0;
        // Taken only after open(), so that a slow opening does not block the calls on other
        // terminals.
        std::lock_guard<std::mutex> lock(g_liveMutex);
        // Counts up before use, so the first handle is 1 and none is null. The pointer is a number
        // in disguise and must not be dereferenced; only g_live leads to the object.
        VESKA_Terminal* handle = reinterpret_cast<VESKA_Terminal*>(++g_lastHandle);
        g_live[handle].object = t;
        return handle;
    } catch (...) {
        return nullptr;
    }
}

// An unknown handle, a null one or one already closed is ignored. After the call the handle is
// refused everywhere, even when the object itself lives on until an event under way has returned.
void VESKA_terminalClose(VESKA_Terminal* terminal) {
    try {
        VESKA_Terminal* doomed = nullptr;
        {
            std::unique_lock<std::mutex> lock(g_liveMutex);
            auto it = g_live.find(terminal);
            if (it == g_live.end() || it->second.closed) return;
            // Set before the wait, so that no new call can register and callers can only shrink.
            it->second.closed = true;
            const std::thread::id self = std::this_thread::get_id();
            // This thread's own calls are left out: a close from inside an event would otherwise
            // wait for the run that raised the event, which cannot return before the close does.
            g_callEnded.wait(lock, [&] {
                const std::vector<Caller>& callers = g_live.at(terminal).callers;
                return std::all_of(callers.begin(), callers.end(),
                                   [self](Caller c) { return c.thread == self; });
            });
            // With calls of this thread still on the stack, the object stays and the last ~Call
            // deletes it. doomed is then null, and deleting null does nothing.
            if (g_live.at(terminal).callers.empty()) {
                doomed = g_live.at(terminal).object;
                g_live.erase(terminal);
            }
        }
        delete doomed;
    } catch (...) {
    }
}

int VESKA_terminalSetEvents(VESKA_Terminal* handle, const VESKA_TerminalEvents* events,
                            void* user) {
    if (handle == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        // call has to stay in scope as long as terminal is used, since its destructor may delete
        // the terminal. The other calls below keep to the same pattern.
        Call call(handle);
        VESKA_Terminal* terminal = call.get();
        if (terminal == nullptr) return static_cast<int>(VESKA_E_HANDLE);
        veska::Events& e = terminal->terminal.events();
        // abortSent has a setter of its own, VESKA_terminalSetAbortSent, so it is carried across
        // the reset.
        auto abortSent = std::move(e.abortSent);
        e = veska::Events();
        e.abortSent = std::move(abortSent);
        if (events == nullptr) return static_cast<int>(VESKA_OK);
        // Copied into the lambdas by value, so the host may drop its struct after this call. The
        // user pointer is kept as it is and has to stay valid while the events are set. A null
        // member leaves its event unset.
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
                // The host writes its answer through an opaque pointer to this string, which is
                // valid only until the callback returns. An answer that does not parse in full
                // still yields the items before the fault, because tryParse fills read either way.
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

// The return value says whether the call itself went through; the result of the operation is in
// code and source. DC2 and DC3 may be null when the host does not want those texts, and otherwise
// are null unless VESKA_OK is returned.
int VESKA_terminalRun(VESKA_Terminal* handle, int operation, const char* input, size_t size,
                      char code[5], int* source, char** DC2, char** DC3) {
    if (DC2 != nullptr) *DC2 = nullptr;
    if (DC3 != nullptr) *DC3 = nullptr;
    if (handle == nullptr || code == nullptr || (input == nullptr && size != 0))
        return VESKA_E_ARGUMENT;
    code[0] = '\0';
    // Checked before the cast, as the number comes from the host: valid values run from 0 to
    // VESKA_OP_COUNT - 1.
    if (operation < 0 || operation >= VESKA_OP_COUNT) return VESKA_E_OPERATION;
    return guarded([&] {
        Call call(handle);
        VESKA_Terminal* terminal = call.get();
        if (terminal == nullptr) return static_cast<int>(VESKA_E_HANDLE);
        veska::Result r =
            terminal->terminal.run(static_cast<veska::Operation>(operation),
                                   std::string_view(input != nullptr ? input : "", size));
        {
            // Recorded before the texts are copied, so that VESKA_terminalLastOutcome can tell
            // what happened even when the copying below fails with VESKA_E_MEMORY.
            std::lock_guard<std::mutex> lock(terminal->outcomeMutex);
            VESKA_Outcome& o = terminal->outcome;
            o.size = sizeof o;
            o.requestSent = r.requestSent() ? 1 : 0;
            o.unknown = r.unknown() ? 1 : 0;
            o.journalEntry = r.journalEntry();
            o.journalDegraded = r.journalDegraded() ? 1 : 0;
        }
        // At most four characters go in, which leaves the fifth byte of code for the terminator.
        const size_t n = r.code().size() < 4 ? r.code().size() : 4;
        std::memcpy(code, r.code().data(), n);
        code[n] = '\0';
        if (source != nullptr) *source = sourceCode(r.source());
        char* copy2 = DC2 != nullptr ? duplicate(r.resultItem()) : nullptr;
        char* copy3 = DC3 != nullptr ? duplicate(r.responseText()) : nullptr;
        // Both texts or neither: a failed copy frees the other one. A null copy counts as a
        // failure only when that output was asked for.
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

// Can be called while a run is under way, and then gives the outcome of the run before it. The
// caller sets outcome->size beforehand.
int VESKA_terminalLastOutcome(VESKA_Terminal* handle, VESKA_Outcome* outcome) {
    if (handle == nullptr || outcome == nullptr || outcome->size < kFirstOutcome)
        return VESKA_E_ARGUMENT;
    return guarded([&] {
        Call call(handle);
        VESKA_Terminal* terminal = call.get();
        if (terminal == nullptr) return static_cast<int>(VESKA_E_HANDLE);
        VESKA_Outcome last{};
        {
            std::lock_guard<std::mutex> lock(terminal->outcomeMutex);
            last = terminal->outcome;
        }
        // Before the first run the stored outcome is all zero, its size included, so the size is
        // set here.
        last.size = sizeof last;
        return capi::writeSized(last, kFirstOutcome, outcome) ? static_cast<int>(VESKA_OK)
                                                              : static_cast<int>(VESKA_E_ARGUMENT);
    });
}

int VESKA_terminalCancel(VESKA_Terminal* handle, int* outcome) {
    if (handle == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        Call call(handle);
        VESKA_Terminal* terminal = call.get();
        if (terminal == nullptr) return static_cast<int>(VESKA_E_HANDLE);
        // VESKA_OK means only that the request was made; *outcome says what became of it. A value
        // other than the three named ones is reported as VESKA_CANCEL_LINE_DOWN.
        const veska::CancelOutcome done = terminal->terminal.cancel();
        if (outcome != nullptr)
            *outcome = done == veska::CancelOutcome::Sent         ? VESKA_CANCEL_SENT
                       : done == veska::CancelOutcome::NotRunning ? VESKA_CANCEL_NOT_RUNNING
                       : done == veska::CancelOutcome::Pending    ? VESKA_CANCEL_PENDING
                                                                  : VESKA_CANCEL_LINE_DOWN;
        return static_cast<int>(VESKA_OK);
    });
}

// Changes this one event and leaves the others; a null fn removes it.
int VESKA_terminalSetAbortSent(VESKA_Terminal* handle, VESKA_AbortSentFunction fn, void* user) {
    if (handle == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        Call call(handle);
        VESKA_Terminal* terminal = call.get();
        if (terminal == nullptr) return static_cast<int>(VESKA_E_HANDLE);
        veska::Events& e = terminal->terminal.events();
        if (fn == nullptr)
            e.abortSent = nullptr;
        else
            e.abortSent = [fn, user](veska::Operation op) { fn(user, static_cast<int>(op)); };
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_terminalSetLateAnswer(VESKA_Terminal* handle, VESKA_LateAnswerFunction fn, void* user) {
    if (handle == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        Call call(handle);
        VESKA_Terminal* terminal = call.get();
        if (terminal == nullptr) return static_cast<int>(VESKA_E_HANDLE);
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

// The sink is set for the library and not for one terminal. user has to stay valid until another
// sink replaces this one.
int VESKA_setLogFunction(VESKA_LogFunction fn, void* user) {
    return guarded([&] {
        if (fn == nullptr) {
            veska::setLogSink(nullptr);
            return static_cast<int>(VESKA_OK);
        }
        veska::setLogSink([fn, user](int level, std::string_view text) {
            // A string_view need not end in a zero byte, so the text is copied to give the host a
            // C string.
            const std::string copy(text);
            fn(user, level, copy.c_str(), copy.size());
        });
        return static_cast<int>(VESKA_OK);
    });
}

}  // extern "C"
