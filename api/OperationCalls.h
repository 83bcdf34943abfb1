// Runs any operation of the table on a VESKAAPI object through its own member, so that callers
// that choose the operation at run time (the C interface, the tools) keep no list of their own.
#ifndef VESKA_API_OPERATIONCALLS_H
#define VESKA_API_OPERATIONCALLS_H

#include <string>

#include "message/Operations.h"
#include "veska_api.h"

namespace operations {

using Call = void (*)(VESKA_ECR_INTERFACE::VESKAAPI& api, const std::string& input,
                      std::string* result, std::string* response);

namespace detail {

using VESKA_ECR_INTERFACE::VESKAAPI;

inline void callBoth(VESKAAPI& api,
                     void (VESKAAPI::*member)(std::string, std::string*, std::string*),
                     const std::string& in, std::string* result, std::string* response) {
    (api.*member)(in, result, response);
}
inline void callResultOnly(VESKAAPI& api, void (VESKAAPI::*member)(std::string, std::string*),
                           const std::string& in, std::string* result, std::string*) {
    (api.*member)(in, result);
}
inline void callResponseOnly(VESKAAPI& api, void (VESKAAPI::*member)(std::string*),
                             const std::string&, std::string*, std::string* response) {
    (api.*member)(response);
}

#define VESKA_OPERATION_CALL(member, outputs, wait, pre, onInterface, money)               \
    [](VESKAAPI& api, const std::string& in, std::string* result, std::string* response) { \
        call##outputs(api, &VESKAAPI::member, in, result, response);                       \
    },
inline constexpr Call kCalls[] = {VESKA_OPERATIONS(VESKA_OPERATION_CALL)};
#undef VESKA_OPERATION_CALL

}  // namespace detail

// Runs op; result and response receive the outputs the operation has, the others are left as
// they are.
inline void CallOperation(VESKA_ECR_INTERFACE::VESKAAPI& api, const Operation& op,
                          const std::string& input, std::string* result, std::string* response) {
    detail::kCalls[IndexOf(op)](api, input, result, response);
}

}  // namespace operations

#endif
