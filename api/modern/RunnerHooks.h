// What the function runner tells the modern interfaces beyond the binary callbacks, whose
// types and slots stay as they are.
#ifndef VESKA_API_MODERN_RUNNERHOOKS_H
#define VESKA_API_MODERN_RUNNERHOOKS_H

#include <string>

namespace VESKA_ECR_INTERFACE {
class VESKAAPI;
}

namespace veska {
namespace detail {

// The terminal's intermediate message (F016), on the operation's thread; nullptr when none.
using IntermediateHook = void (*)(VESKA_ECR_INTERFACE::VESKAAPI* api, const std::string& dc);
void SetIntermediateHook(IntermediateHook hook);
IntermediateHook GetIntermediateHook();

// The final response of an earlier operation of function fct, read during a later one; on that
// operation's thread; nullptr when none.
using LateAnswerHook = void (*)(const std::string& fct, const std::string& dc);
void SetLateAnswerHook(LateAnswerHook hook);
LateAnswerHook GetLateAnswerHook();

}  // namespace detail
}  // namespace veska

#endif
