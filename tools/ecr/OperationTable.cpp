#include "tools/ecr/OperationTable.h"

namespace ecr {

using VESKA_ECR_INTERFACE::VESKAAPI;
using Out = Operation::Outputs;

#define VESKA_ECR_CALL(member)                                                 \
    [](VESKAAPI& api, const std::string& in, std::string* r, std::string* d) { \
        api.member(in, r, d);                                                  \
    }

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> table = {
        {"SignOn", "F001", Out::Both,
         "Sign on to the terminal; sub-tags 0006, 0007 and 0035 (seconds) replace the transaction, "
         "operation and end-of-day time-outs",
         VESKA_ECR_CALL(SignOn)},
        {"OpenSession", "F002", Out::Both, "Open a session", VESKA_ECR_CALL(OpenSession)},
        {"Payment", "F003", Out::Both,
         "A card payment (the simulator reads the amount in cents from 0004)",
         VESKA_ECR_CALL(Payment)},
        {"RefillCard", "F031", Out::Both, "Refill a card", VESKA_ECR_CALL(RefillCard)},
        {"Void", "F008", Out::Both, "Cancel a transaction", VESKA_ECR_CALL(Void)},
        {"Abort", "F007", Out::ResultOnly,
         "Abort the operation under way: sent without awaiting an answer; no result on success",
         [](VESKAAPI& api, const std::string& in, std::string* r, std::string*) {
             api.Abort(in, r);
         }},
        {"CloseSession", "F009", Out::Both, "Close the session", VESKA_ECR_CALL(CloseSession)},
        {"SignOff", "F00A", Out::ResponseOnly,
         "Sign off: sends no data and returns only the response (its 000B is shown as the result)",
         [](VESKAAPI& api, const std::string&, std::string*, std::string* d) { api.SignOff(d); }},
        {"ManualEndOfDay", "F00B", Out::Both,
         "End of day, with the transfer of the day's transactions", VESKA_ECR_CALL(ManualEndOfDay)},
        {"TotalReceipt", "F00C", Out::Both, "Print the day's totals", VESKA_ECR_CALL(TotalReceipt)},
        {"TransactReceiptDuplicate", "F00D", Out::Both, "Print a duplicate of the last receipt",
         VESKA_ECR_CALL(TransactReceiptDuplicate)},
        {"TransactStatus", "F00E", Out::Both, "Status of the last transaction",
         VESKA_ECR_CALL(TransactStatus)},
        {"EchoTest", "F00F", Out::Both, "Check that the terminal answers",
         VESKA_ECR_CALL(EchoTest)},
        {"TransLog", "F010", Out::Both, "The day's transactions", VESKA_ECR_CALL(TransLog)},
        {"ETopUp", "F017", Out::Both, "An electronic top-up", VESKA_ECR_CALL(ETopUp)},
        {"ETopUpStatus", "F018", Out::Both, "Status of the last top-up",
         VESKA_ECR_CALL(ETopUpStatus)},
        {"EligibilityCheck", "F019", Out::Both, "Check a card's eligibility",
         VESKA_ECR_CALL(EligibilityCheck)},
        {"RecordDiscount", "F020", Out::Both, "Record a discount", VESKA_ECR_CALL(RecordDiscount)},
    };
    return table;
}

#undef VESKA_ECR_CALL

}  // namespace ecr
