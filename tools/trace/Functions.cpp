/*
 * Translates between operation names, function identifiers and callback kinds. Operations come
 * from the library's own table, and the requests a terminal makes come from a small table here.
 * Anything unknown gives an empty string, not an error.
 */
#include "tools/trace/Functions.h"

#include "message/Operations.h"
#include "message/VeskaConsts.h"

namespace trace {

namespace {

using VeskaConsts::FunctionIDs;

struct NameFct {
    const char* name;
    const char* fct;
};

// CallbackOf tests these same four identifiers on its own, so a request added here needs a line
// there too.
constexpr NameFct kRequests[] = {
    {"input request", FunctionIDs::ECRInput},
    {"display request", FunctionIDs::Display},
    {"print request", FunctionIDs::Print},
    {"intermediate message", FunctionIDs::Intermediate},
};

}  // namespace

std::string FunctionOfOperation(const std::string& name) {
    const operations::Operation* op = operations::ByName(name);
    return op != nullptr ? op->fct : "";
}

std::string DescribeFunction(const std::string& fct) {
    if (const operations::Operation* op = operations::ByFunction(fct)) return op->name;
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
