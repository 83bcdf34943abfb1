// Every operation of the library, once: the C interface, the tools, the fuzzer and the tests read
// this list instead of keeping their own.
#ifndef VESKA_MESSAGE_OPERATIONS_H
#define VESKA_MESSAGE_OPERATIONS_H

#include <cstddef>
#include <string_view>

#include "message/VeskaConsts.h"

namespace operations {

// What an operation gives back: the result item (first output) and the terminal's response
// container (second output).
enum class Outputs {
    Both,
    ResultOnly,    // Abort: empty on success
    ResponseOnly,  // SignOff: takes no input either
};

// Which time-out the wait for the terminal's response takes.
enum class Wait {
    None,  // Abort: sent, no answer awaited
    Operation,
    Transaction,
    EndOfDay,
    ETopUp,
};

// In the order of VESKA_Operation (include/veska_api_c.h), which never changes: the VESKAAPI
// member, whose name is also the operation's name in the trace and in the C interface and the
// name of its function identifier in VeskaConsts::FunctionIDs; its outputs; its wait; whether
// it runs through preService; whether API_Interface offers it too; whether it moves money (or
// settles the terminal's batch): the journal makes its start durable before its request goes
// out, and holds it in doubt when the request went out and no final answer came.
#define VESKA_OPERATIONS(X)                                          \
    X(SignOn, Both, Operation, false, true, false)                   \
    X(OpenSession, Both, Operation, false, true, false)              \
    X(Payment, Both, Transaction, true, true, true)                  \
    X(RefillCard, Both, Transaction, true, true, true)               \
    X(Abort, ResultOnly, None, false, true, false)                   \
    X(CloseSession, Both, Operation, false, true, true)              \
    X(SignOff, ResponseOnly, Operation, false, true, false)          \
    X(ManualEndOfDay, Both, EndOfDay, true, true, true)              \
    X(TotalReceipt, Both, Operation, true, true, false)              \
    X(TransactReceiptDuplicate, Both, Operation, false, true, false) \
    X(TransactStatus, Both, Operation, false, true, false)           \
    X(EchoTest, Both, Operation, false, true, false)                 \
    X(TransLog, Both, Transaction, true, true, true)                 \
    X(Void, Both, Transaction, true, true, true)                     \
    X(ETopUp, Both, ETopUp, false, true, true)                       \
    X(ETopUpStatus, Both, Operation, false, true, false)             \
    X(EligibilityCheck, Both, Transaction, true, false, false)       \
    X(RecordDiscount, Both, Operation, true, false, true)

struct Operation {
    const char* name;
    const char* fct;
    Outputs outputs;
    Wait wait;
    bool viaPreService;
    bool onInterface;
    bool money;
};

#define VESKA_OPERATION_ROW(member, outputs, wait, pre, onInterface, money)                        \
    Operation{                                                                                     \
        #member, VeskaConsts::FunctionIDs::member, Outputs::outputs, Wait::wait, pre, onInterface, \
        money},
inline constexpr Operation kOperations[] = {VESKA_OPERATIONS(VESKA_OPERATION_ROW)};
#undef VESKA_OPERATION_ROW

inline constexpr size_t kCount = sizeof kOperations / sizeof kOperations[0];

// The operations by name, for code that names one: operations::Of(Id::Payment).
#define VESKA_OPERATION_ID(member, outputs, wait, pre, onInterface, money) member,
enum class Id : size_t { VESKA_OPERATIONS(VESKA_OPERATION_ID) };
#undef VESKA_OPERATION_ID

inline constexpr const Operation& Of(Id id) {
    return kOperations[static_cast<size_t>(id)];
}

// The operation of that name or function identifier, or nullptr.
inline const Operation* ByName(std::string_view name) {
    for (const Operation& op : kOperations)
        if (name == op.name) return &op;
    return nullptr;
}
// The function identifiers with their lengths known at compile time. The look-up runs on every
// exchange, most often for identifiers that are not operations: the last character, which
// tells them apart, is compared before the rest, with no strlen per row.
#define VESKA_OPERATION_FCT(member, outputs, wait, pre, onInterface, money) \
    std::string_view(VeskaConsts::FunctionIDs::member),
inline constexpr std::string_view kFunctions[] = {VESKA_OPERATIONS(VESKA_OPERATION_FCT)};
#undef VESKA_OPERATION_FCT

inline const Operation* ByFunction(std::string_view fct) {
    for (size_t i = 0; i < kCount; ++i) {
        const std::string_view id = kFunctions[i];
        if (fct.size() == id.size() && fct.back() == id.back() && fct == id) return &kOperations[i];
    }
    return nullptr;
}
// The index of an operation of kOperations (its VESKA_Operation value).
inline size_t IndexOf(const Operation& op) {
    return static_cast<size_t>(&op - kOperations);
}

}  // namespace operations

#endif
