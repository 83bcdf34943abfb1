// The operations of the library and the function identifiers they run under.
#ifndef VESKA_TOOLS_TRACE_FUNCTIONS_H
#define VESKA_TOOLS_TRACE_FUNCTIONS_H

#include <string>

namespace trace {

// "Payment" -> "F003"; "" for a name that is not an operation.
std::string FunctionOfOperation(const std::string& name);
// "F003" -> "Payment", "F005" -> "display request"; "" when unknown.
std::string DescribeFunction(const std::string& fct);
// The callback kind a terminal request leads to: "display", "print", "input", "intermediate".
std::string CallbackOf(const std::string& fct);

}  // namespace trace

#endif
