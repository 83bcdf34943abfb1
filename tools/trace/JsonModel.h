// The day as JSON values: one object per operation (the --json lines and the HTML page's data).
#ifndef VESKA_TOOLS_TRACE_JSONMODEL_H
#define VESKA_TOOLS_TRACE_JSONMODEL_H

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "tools/trace/TraceModel.h"

namespace trace {

nlohmann::json OperationJson(const Day& day, const Operation& op);
nlohmann::json DayJson(const Day& day);  // the file, its warnings and what happened outside
nlohmann::json ContainerJson(const std::string& dc);

// One JSON object a line: the day first, then each chosen operation.
void PrintJsonLines(std::ostream& out, const Day& day, const std::vector<const Operation*>& chosen);

// Text the way JSON output writes it: bytes that are not UTF-8 become U+FFFD.
std::string DumpJson(const nlohmann::json& j);

}  // namespace trace

#endif
