// The flat C interface: each entry point forwards to the C++ API object's session and turns any C++
// exception into a status code, since unwinding into a C or foreign caller is undefined.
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
#include "api/Host.h"
#include "api/Runner.h"
#include "api/Session.h"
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

// Every live object made here, with the C callbacks set on it, which the object's operations
// made here are given as their host. A handle is a number that is never given out twice: a
// handle of a deleted object stays refused even when a new object takes the same memory.
// A thread with a call under way (a type of this file's own: a container of a standard type
// alone would add its instantiation to the library's exports).
struct Caller {
    std::thread::id thread;
};
struct Entry {
    VESKAAPI* object = nullptr;
    CCallbacks callbacks;
    // The threads of the calls under way on the object, which delete waits for (but for the
    // deleting thread's own, from inside a callback).
    std::vector<Caller> callers;
};
std::mutex g_tableMutex;
std::condition_variable g_callEnded;
std::map<const VESKA_Handle*, Entry> g_table;
uintptr_t g_lastHandle = 0;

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
VESKAAPI* acquire(const VESKA_Handle* api, CCallbacks* callbacks = nullptr) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = g_table.find(api);
    if (it == g_table.end()) return nullptr;
    it->second.callers.push_back(Caller{std::this_thread::get_id()});
    if (callbacks != nullptr) *callbacks = it->second.callbacks;
    return it->second.object;
}

void release(const VESKA_Handle* api) {
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        auto it = g_table.find(api);
        if (it != g_table.end()) {
            std::vector<Caller>& callers = it->second.callers;
            auto mine = std::find_if(callers.begin(), callers.end(), [](Caller c) {
                return c.thread == std::this_thread::get_id();
            });
            if (mine != callers.end()) callers.erase(mine);
        }
    }
    g_callEnded.notify_all();
}

class Held {
  public:
    explicit Held(const VESKA_Handle* api, CCallbacks* callbacks = nullptr)
        : api_(api), object_(acquire(api, callbacks)) {}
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

// The C callbacks of one call as its operation's host, as they were when the call began.
class CHost : public VESKA_ECR_INTERFACE::Host {
  public:
    explicit CHost(const CCallbacks& callbacks) : callbacks_(callbacks) {}
    void display(std::string* dc) override {
        if (callbacks_.display != nullptr) callbacks_.display(dc != nullptr ? dc->c_str() : "");
    }
    void print(std::string* dc) override {
        if (callbacks_.print != nullptr) callbacks_.print(dc != nullptr ? dc->c_str() : "");
    }
    void input(const std::string& dc, std::string* answer) override {
        std::string unused;
        if (callbacks_.input != nullptr)
            callbacks_.input(dc.c_str(), reinterpret_cast<VESKA_Answer*>(answer),
                             reinterpret_cast<VESKA_Answer*>(&unused));
    }

  private:
    CCallbacks callbacks_;
};

// Keeps fn for the object's calls made here.
template <typename Member, typename Fn>
int setCallback(VESKA_Handle* api, Member CCallbacks::*slot, Fn fn) {
    return guarded([&] {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        auto it = g_table.find(api);
        if (it == g_table.end()) return static_cast<int>(VESKA_E_HANDLE);
        it->second.callbacks.*slot = fn;
        return static_cast<int>(VESKA_OK);
    });
}

int call(VESKA_Handle* api, int operation, const char* input, char** DC2, char** DC3) {
    if (DC2 != nullptr) *DC2 = nullptr;
    if (DC3 != nullptr) *DC3 = nullptr;
    if (operation < 0 || operation >= VESKA_OP_COUNT) return VESKA_E_OPERATION;
    if (input == nullptr && operation != VESKA_OP_SIGN_OFF) return VESKA_E_ARGUMENT;
    CCallbacks callbacks;
    Held held(api, &callbacks);
    VESKAAPI* self = held.get();
    if (self == nullptr) return VESKA_E_HANDLE;
    const operations::Operation& op = operations::kOperations[operation];
    const bool has2 = op.outputs != operations::Outputs::ResponseOnly;
    const bool has3 = op.outputs != operations::Outputs::ResultOnly;
    std::string out2, out3;
    const std::shared_ptr<VESKA_ECR_INTERFACE::Session> session =
        VESKA_ECR_INTERFACE::Session::Of(self);
    if (session != nullptr) {
        CHost host(callbacks);
        // An operation without a result output sends an empty container.
        VESKA_ECR_INTERFACE::Outcome outcome = VESKA_ECR_INTERFACE::RunOperation(
            *session, op, has2 && input != nullptr ? std::string(input) : std::string(), host);
        out2 = outcome.resultItem();
        out3 = std::move(outcome.response);
    } else {
        out2 = VESKA_ECR_INTERFACE::Outcome::Library(
                   "1068", VESKA_ECR_INTERFACE::Outcome::Source::LineFailure)
                   .resultItem();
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
            const std::thread::id self = std::this_thread::get_id();
            g_callEnded.wait(lock, [&] {
                const std::vector<Caller>& callers = g_table.at(api).callers;
                return std::all_of(callers.begin(), callers.end(),
                                   [self](Caller c) { return c.thread == self; });
            });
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
    return setCallback(api, &CCallbacks::display, fn);
}

int VESKA_setPrintFunction(VESKA_Handle* api, VESKA_PrintFunction fn) {
    return setCallback(api, &CCallbacks::print, fn);
}

int VESKA_setECRInputFunction(VESKA_Handle* api, VESKA_ECRInputFunction fn) {
    return setCallback(api, &CCallbacks::input, fn);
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
