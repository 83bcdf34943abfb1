// The day as text, one block per operation.
#ifndef VESKA_TOOLS_TRACE_TEXTPRINTER_H
#define VESKA_TOOLS_TRACE_TEXTPRINTER_H

#include <ostream>
#include <vector>

#include "tools/trace/TraceModel.h"

namespace trace {

void PrintDay(std::ostream& out, const Day& day, const std::vector<const Operation*>& chosen);
void PrintOperation(std::ostream& out, const Operation& op);

// Shared by the printers: "ECR -> TPE", the levels as "1 2 16", a frame's content in one line.
std::string DirectionText(Direction d);
std::string LevelsText(unsigned levels);
std::string FrameContent(const Frame& f);
std::string FaultText(Fault f);

}  // namespace trace

#endif
