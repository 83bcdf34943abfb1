// The flat C interface: each entry point forwards to the C++ API object and turns any C++
// exception into a status code, since unwinding into a C or foreign caller is undefined.
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "api/CBoundary.h"
#include "api/OperationCalls.h"
#include "message/Operations.h"
#include "veska_api.h"
#include "veska_api_c.h"

using VESKA_ECR_INTERFACE::VESKAAPI;

namespace {

using capi::duplicate;
using capi::guarded;

struct CCallbacks {
    VESKA_DisplayFunction display = nullptr;
    VESKA_PrintFunction print = nullptr;
    VESKA_ECRInputFunction input = nullptr;
};

// Every live object made here, with the C callbacks set on it. The C++ callbacks carry no
// user data, so the trampolines find their object through the call under way on their thread.
// A handle is a number that is never given out twice: a handle of a deleted object stays
// refused even when a new object takes the same memory.
struct Entry {
    VESKAAPI* object = nullptr;
    CCallbacks callbacks;
    int calls = 0;  // calls under way on the object, which delete waits for
};
std::mutex g_tableMutex;
std::condition_variable g_callEnded;
std::map<const VESKA_Handle*, Entry> g_table;
uintptr_t g_lastHandle = 0;
thread_local const VESKA_Handle* t_current = nullptr;

// The table's order is the C enumeration's, whose values never change.
static_assert(operations::kCount == VESKA_OP_COUNT, "one row per VESKA_Operation");
constexpr bool sameIndex(operations::Id id, VESKA_Operation value) {
    return static_cast<int>(id) == static_cast<int>(value);
}
static_assert(sameIndex(operations::Id::SignOn, VESKA_OP_SIGN_ON) &&
                  sameIndex(operations::Id::OpenSession, VESKA_OP_OPEN_SESSION) &&
                  sameIndex(operations::Id::Payment, VESKA_OP_PAYMENT) &&
                  sameIndex(operations::Id::RefillCard, VESKA_OP_REFILL_CARD) &&
                  sameIndex(operations::Id::Abort, VESKA_OP_ABORT) &&
                  sameIndex(operations::Id::CloseSession, VESKA_OP_CLOSE_SESSION) &&
                  sameIndex(operations::Id::SignOff, VESKA_OP_SIGN_OFF) &&
                  sameIndex(operations::Id::ManualEndOfDay, VESKA_OP_MANUAL_END_OF_DAY) &&
                  sameIndex(operations::Id::TotalReceipt, VESKA_OP_TOTAL_RECEIPT) &&
                  sameIndex(operations::Id::TransactReceiptDuplicate,
                            VESKA_OP_TRANSACT_RECEIPT_DUPLICATE) &&
                  sameIndex(operations::Id::TransactStatus, VESKA_OP_TRANSACT_STATUS) &&
                  sameIndex(operations::Id::EchoTest, VESKA_OP_ECHO_TEST) &&
                  sameIndex(operations::Id::TransLog, VESKA_OP_TRANS_LOG) &&
                  sameIndex(operations::Id::Void, VESKA_OP_VOID) &&
                  sameIndex(operations::Id::ETopUp, VESKA_OP_ETOPUP) &&
                  sameIndex(operations::Id::ETopUpStatus, VESKA_OP_ETOPUP_STATUS) &&
                  sameIndex(operations::Id::EligibilityCheck, VESKA_OP_ELIGIBILITY_CHECK) &&
                  sameIndex(operations::Id::RecordDiscount, VESKA_OP_RECORD_DISCOUNT),
              "the operations in the order of VESKA_Operation");

// The object behind a live handle, held against deletion until release(); nullptr when the
// handle is not (or no longer) one.
VESKAAPI* acquire(const VESKA_Handle* api) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_table.find(api);
    if (it == g_table.end()) return nullptr;
    ++it->second.calls;
    return it->second.object;
}

void release(const VESKA_Handle* api) {
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        auto it = g_table.find(api);
        if (it != g_table.end()) --it->second.calls;
    }
    g_callEnded.notify_all();
}

class Held {
  public:
    explicit Held(const VESKA_Handle* api) : api_(api), object_(acquire(api)) {}
    ~Held() {
        if (object_ != nullptr) release(api_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    VESKAAPI* get() const { return object_; }

  private:
    const VESKA_Handle* api_;
    VESKAAPI* object_;
};

CCallbacks currentCallbacks() {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_table.find(t_current);
    return it != g_table.end() ? it->second.callbacks : CCallbacks{};
}

// The current object of the thread for the length of one forwarded operation; restored on
// the way out so that a host breaking the no-reentry rule still finds the right callbacks.
class CurrentObject {
  public:
    explicit CurrentObject(const VESKA_Handle* api) : previous_(t_current) { t_current = api; }
    ~CurrentObject() { t_current = previous_; }
    CurrentObject(const CurrentObject&) = delete;
    CurrentObject& operator=(const CurrentObject&) = delete;

  private:
    const VESKA_Handle* previous_;
};

int displayTrampoline(std::string* dc) {
    VESKA_DisplayFunction fn = currentCallbacks().display;
    return fn != nullptr ? fn(dc != nullptr ? dc->c_str() : "") : 0;
}

int printTrampoline(std::string* dc) {
    VESKA_PrintFunction fn = currentCallbacks().print;
    return fn != nullptr ? fn(dc != nullptr ? dc->c_str() : "") : 0;
}

int inputTrampoline(std::string dc1, std::string* dc2, std::string* dc3) {
    VESKA_ECRInputFunction fn = currentCallbacks().input;
    return fn != nullptr ? fn(dc1.c_str(), reinterpret_cast<VESKA_Answer*>(dc2),
                              reinterpret_cast<VESKA_Answer*>(dc3))
                         : 0;
}

// Keeps fn for the object's trampoline and hands the object the trampoline, or nothing when
// fn is null.
template <typename Member, typename Fn, typename Setter, typename Trampoline>
int setCallback(VESKA_Handle* api, Member CCallbacks::*slot, Fn fn, Setter setter,
                Trampoline trampoline) {
    int rc = guarded([&] {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        auto it = g_table.find(api);
        if (it == g_table.end()) return static_cast<int>(VESKA_E_HANDLE);
        it->second.callbacks.*slot = fn;
        return static_cast<int>(VESKA_OK);
    });
    Held held(api);
    if (rc == VESKA_OK && held.get() != nullptr)
        (held.get()->*setter)(fn != nullptr ? trampoline : nullptr);
    return rc;
}

int call(VESKA_Handle* api, int operation, const char* input, char** DC2, char** DC3) {
    if (DC2 != nullptr) *DC2 = nullptr;
    if (DC3 != nullptr) *DC3 = nullptr;
    if (operation < 0 || operation >= VESKA_OP_COUNT) return VESKA_E_OPERATION;
    if (input == nullptr && operation != VESKA_OP_SIGN_OFF) return VESKA_E_ARGUMENT;
    Held held(api);
    VESKAAPI* self = held.get();
    if (self == nullptr) return VESKA_E_HANDLE;
    const operations::Operation& op = operations::kOperations[operation];
    std::string out2, out3;
    const bool has2 = op.outputs != operations::Outputs::ResponseOnly;
    const bool has3 = op.outputs != operations::Outputs::ResultOnly;
    {
        CurrentObject current(api);
        operations::CallOperation(*self, op, input != nullptr ? input : "", &out2, &out3);
    }

    char* copy2 = has2 && DC2 != nullptr ? duplicate(out2) : nullptr;
    char* copy3 = has3 && DC3 != nullptr ? duplicate(out3) : nullptr;
    if ((has2 && DC2 != nullptr && copy2 == nullptr) ||
        (has3 && DC3 != nullptr && copy3 == nullptr)) {
        std::free(copy2);
        std::free(copy3);
        return VESKA_E_MEMORY;
    }
    if (DC2 != nullptr) *DC2 = copy2;
    if (DC3 != nullptr) *DC3 = copy3;
    return VESKA_OK;
}

}  // namespace

extern "C" {

VESKA_Handle* VESKA_newAPI(int port) {
    VESKAAPI* created = nullptr;
    try {
        created = static_cast<VESKAAPI*>(VESKA_ECR_INTERFACE::newAPI(port));
        std::lock_guard<std::mutex> lock(g_tableMutex);
        VESKA_Handle* handle = reinterpret_cast<VESKA_Handle*>(++g_lastHandle);
        Entry entry;
        entry.object = created;
        g_table[handle] = entry;
        return handle;
    } catch (...) {
        VESKA_ECR_INTERFACE::delAPI(created);
        return nullptr;
    }
}

// Waits for the calls under way on the object (other than the caller's own, when it deletes
// from inside a callback) before the object is destroyed.
int VESKA_delAPI(VESKA_Handle* api) {
    if (api == nullptr) return VESKA_OK;
    return guarded([&] {
        VESKAAPI* doomed = nullptr;
        {
            std::unique_lock<std::mutex> lock(g_tableMutex);
            auto it = g_table.find(api);
            if (it == g_table.end()) return static_cast<int>(VESKA_E_HANDLE);
            const int own = t_current == api ? 1 : 0;
            g_callEnded.wait(lock, [&] { return g_table.at(api).calls <= own; });
            doomed = g_table.at(api).object;
            g_table.erase(api);
        }
        VESKA_ECR_INTERFACE::delAPI(doomed);
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_getAPIStatus(VESKA_Handle* api, int* status) {
    if (status == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        Held held(api);
        if (held.get() == nullptr) return static_cast<int>(VESKA_E_HANDLE);
        *status = held.get()->getAPIStatus();
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_setDisplayFunction(VESKA_Handle* api, VESKA_DisplayFunction fn) {
    return setCallback(api, &CCallbacks::display, fn, &VESKAAPI::setDisplayFunction,
                       displayTrampoline);
}

int VESKA_setPrintFunction(VESKA_Handle* api, VESKA_PrintFunction fn) {
    return setCallback(api, &CCallbacks::print, fn, &VESKAAPI::setPrintFunction, printTrampoline);
}

int VESKA_setECRInputFunction(VESKA_Handle* api, VESKA_ECRInputFunction fn) {
    return setCallback(api, &CCallbacks::input, fn, &VESKAAPI::setECRInputFunction,
                       inputTrampoline);
}

int VESKA_setAnswer(VESKA_Answer* answer, const char* text) {
    if (answer == nullptr) return VESKA_E_ARGUMENT;
    return guarded([&] {
        reinterpret_cast<std::string*>(answer)->assign(text != nullptr ? text : "");
        return static_cast<int>(VESKA_OK);
    });
}

int VESKA_call(VESKA_Handle* api, int operation, const char* input, char** DC2, char** DC3) {
    return guarded([&] { return call(api, operation, input, DC2, DC3); });
}

int VESKA_callByName(VESKA_Handle* api, const char* name, const char* input, char** DC2,
                     char** DC3) {
    if (DC2 != nullptr) *DC2 = nullptr;
    if (DC3 != nullptr) *DC3 = nullptr;
    int operation = VESKA_operationByName(name);
    if (operation < 0) return operation;
    return VESKA_call(api, operation, input, DC2, DC3);
}

int VESKA_operationByName(const char* name) {
    if (name == nullptr) return VESKA_E_OPERATION;
    const operations::Operation* op = operations::ByName(name);
    return op != nullptr ? static_cast<int>(operations::IndexOf(*op)) : VESKA_E_OPERATION;
}

const char* VESKA_operationName(int operation) {
    return operation >= 0 && operation < VESKA_OP_COUNT ? operations::kOperations[operation].name
                                                        : nullptr;
}

void VESKA_freeString(char* text) {
    std::free(text);
}

}  // extern "C"
