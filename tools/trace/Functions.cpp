#include "tools/trace/Functions.h"

#include "message/VeskaConsts.h"

namespace trace {

namespace {

using VeskaConsts::FunctionIDs;

struct NameFct {
    const char* name;
    const char* fct;
};

constexpr NameFct kOperations[] = {
    {"SignOn", FunctionIDs::SignOn},
    {"OpenSession", FunctionIDs::OpenSession},
    {"Payment", FunctionIDs::Payment},
    {"RefillCard", FunctionIDs::RefillCard},
    {"Abort", FunctionIDs::Abort},
    {"CloseSession", FunctionIDs::CloseSession},
    {"SignOff", FunctionIDs::SignOff},
    {"ManualEndOfDay", FunctionIDs::ManualEndOfDay},
    {"TotalReceipt", FunctionIDs::TotalReceipt},
    {"TransactReceiptDuplicate", FunctionIDs::TransactReceiptDuplicate},
    {"TransactStatus", FunctionIDs::TransactStatus},
    {"EchoTest", FunctionIDs::EchoTest},
    {"TransLog", FunctionIDs::TransLog},
    {"Void", FunctionIDs::Void},
    {"ETopUp", FunctionIDs::ETopUp},
    {"ETopUpStatus", FunctionIDs::ETopUpStatus},
    {"EligibilityCheck", FunctionIDs::EligibilityCheck},
    {"RecordDiscount", FunctionIDs::RecordDiscount},
};

constexpr NameFct kRequests[] = {
    {"input request", FunctionIDs::ECRInput},
    {"display request", FunctionIDs::Display},
    {"print request", FunctionIDs::Print},
    {"intermediate message", FunctionIDs::Intermediate},
};

}  // namespace

std::string FunctionOfOperation(const std::string& name) {
    for (const auto& op : kOperations)
        if (name == op.name) return op.fct;
    return "";
}

std::string DescribeFunction(const std::string& fct) {
    for (const auto& op : kOperations)
        if (fct == op.fct) return op.name;
    for (const auto& r : kRequests)
        if (fct == r.fct) return r.name;
    return "";
}

std::string CallbackOf(const std::string& fct) {
    if (fct == FunctionIDs::Display) return "display";
    if (fct == FunctionIDs::Print) return "print";
    if (fct == FunctionIDs::ECRInput) return "input";
    if (fct == FunctionIDs::Intermediate) return "intermediate";
    return "";
}

}  // namespace trace
