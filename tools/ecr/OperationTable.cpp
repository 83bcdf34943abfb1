/*
 * Builds, on first use, the list of operations that veska-ecr offers. Each help entry is matched
 * by its id to the library's own description and to the function that runs the operation, so names
 * and call details are not repeated here. The list keeps the order of the help entries and does
 * not change afterwards.
 */
#include "tools/ecr/OperationTable.h"

#include "api/OperationCalls.h"

namespace ecr {

namespace {

struct Help {
    operations::Id id;
    const char* text;
};

// In the order veska-ecr lists them, with the help text of each; the names, functions and
// outputs come from the library's table.
constexpr Help kHelp[] = {
    {operations::Id::SignOn,
     "Sign on to the terminal; sub-tags 0006, 0007 and 0035 (seconds) replace the transaction, "
     "operation and end-of-day time-outs"},
    {operations::Id::OpenSession, "Open a session"},
    {operations::Id::Payment, "A card payment (the simulator reads the amount in cents from 0004)"},
    {operations::Id::RefillCard, "Refill a card"},
    {operations::Id::Void, "Cancel a transaction"},
    {operations::Id::Abort,
     "Abort the operation under way: sent without awaiting an answer; no result on success"},
    {operations::Id::CloseSession, "Close the session"},
    {operations::Id::SignOff,
     "Sign off: sends no data and returns only the response (its 000B is shown as the result)"},
    {operations::Id::ManualEndOfDay, "End of day, with the transfer of the day's transactions"},
    {operations::Id::TotalReceipt, "Print the day's totals"},
    {operations::Id::TransactReceiptDuplicate, "Print a duplicate of the last receipt"},
    {operations::Id::TransactStatus, "Status of the last transaction"},
    {operations::Id::EchoTest, "Check that the terminal answers"},
    {operations::Id::TransLog, "The day's transactions"},
    {operations::Id::ETopUp, "An electronic top-up"},
    {operations::Id::ETopUpStatus, "Status of the last top-up"},
    {operations::Id::EligibilityCheck, "Check a card's eligibility"},
    {operations::Id::RecordDiscount, "Record a discount"},
};

// Stops the build when an operation is added to the library without a help text. Only the number
// of entries is compared, so each id must appear once.
static_assert(sizeof kHelp / sizeof kHelp[0] == operations::kCount,
              "every operation of the library has its help text here");

}  // namespace

const std::vector<Operation>& Operations() {
    // A local static is initialised once, even if several threads arrive together. The vector is
    // const and lives until the program ends, so callers may keep pointers to its elements.
    static const std::vector<Operation> table = [] {
        std::vector<Operation> listed;
        for (const Help& help : kHelp) {
            const operations::Operation& op = operations::Of(help.id);
            // The call is found through the operation's index in the library, not its position in
            // kHelp, so the help entries can be reordered freely.
            listed.push_back({op.name, op.fct, op.outputs, help.text,
                              operations::detail::kCalls[operations::IndexOf(op)]});
        }
        return listed;
    }();
    return table;
}

}  // namespace ecr
