#include "tools/ecr/OperationTable.h"

#include "api/OperationCalls.h"

namespace ecr {

namespace {

struct Help {
    const char* name;
    const char* text;
};

// In the order veska-ecr lists them; everything else comes from the library's table.
constexpr Help kHelp[] = {
    {"SignOn",
     "Sign on to the terminal; sub-tags 0006, 0007 and 0035 (seconds) replace the transaction, "
     "operation and end-of-day time-outs"},
    {"OpenSession", "Open a session"},
    {"Payment", "A card payment (the simulator reads the amount in cents from 0004)"},
    {"RefillCard", "Refill a card"},
    {"Void", "Cancel a transaction"},
    {"Abort",
     "Abort the operation under way: sent without awaiting an answer; no result on success"},
    {"CloseSession", "Close the session"},
    {"SignOff",
     "Sign off: sends no data and returns only the response (its 000B is shown as the result)"},
    {"ManualEndOfDay", "End of day, with the transfer of the day's transactions"},
    {"TotalReceipt", "Print the day's totals"},
    {"TransactReceiptDuplicate", "Print a duplicate of the last receipt"},
    {"TransactStatus", "Status of the last transaction"},
    {"EchoTest", "Check that the terminal answers"},
    {"TransLog", "The day's transactions"},
    {"ETopUp", "An electronic top-up"},
    {"ETopUpStatus", "Status of the last top-up"},
    {"EligibilityCheck", "Check a card's eligibility"},
    {"RecordDiscount", "Record a discount"},
};

}  // namespace

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> table = [] {
        std::vector<Operation> listed;
        for (const Help& help : kHelp) {
            const operations::Operation* op = operations::ByName(help.name);
            if (op == nullptr) continue;
            listed.push_back({op->name, op->fct, op->outputs, help.text,
                              operations::detail::kCalls[operations::IndexOf(*op)]});
        }
        return listed;
    }();
    return table;
}

}  // namespace ecr
