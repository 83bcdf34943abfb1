// One self-contained HTML page for the day: a summary table and a sequence diagram for each
// operation, drawn in the browser from the page's own data (no network resources).
#ifndef VESKA_TOOLS_TRACE_HTMLWRITER_H
#define VESKA_TOOLS_TRACE_HTMLWRITER_H

#include <ostream>
#include <vector>

#include "tools/trace/TraceModel.h"

namespace trace {

void WriteHtml(std::ostream& out, const Day& day, const std::vector<const Operation*>& chosen);

}  // namespace trace

#endif
