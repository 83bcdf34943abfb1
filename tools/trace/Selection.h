// Picks operations of the day by number or by time of day.
#ifndef VESKA_TOOLS_TRACE_SELECTION_H
#define VESKA_TOOLS_TRACE_SELECTION_H

#include <string>
#include <vector>

#include "tools/trace/TraceModel.h"

namespace trace {

// number: 1-based, 0 for any; at: "HH:MM" or "HH:MM:SS", "" for any. With neither, every
// operation. False with a message when nothing matches or the time cannot be read.
bool SelectOperations(const Day& day, int number, const std::string& at,
                      std::vector<const Operation*>& chosen, std::string& error);

}  // namespace trace

#endif
