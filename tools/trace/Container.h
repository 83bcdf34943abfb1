// Data containers as a trace shows them, read with tools/common.
#ifndef VESKA_TOOLS_TRACE_CONTAINER_H
#define VESKA_TOOLS_TRACE_CONTAINER_H

#include <string>

#include "tools/common/Container.h"

namespace trace {

// A trace shows what was logged: a group's length field is stepped over whatever it holds, so
// that a damaged one does not hide the items after it.
common::Container DecodeContainer(const std::string& dc);

// One line: 0004=" 100" A001{0014="123" 0015="01"}, then what could not be read and where.
std::string FormatContainer(const common::Container& c);

}  // namespace trace

#endif
