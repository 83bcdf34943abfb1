// Reads a day's trace file into operations.
#ifndef VESKA_TOOLS_TRACE_TRACEPARSER_H
#define VESKA_TOOLS_TRACE_TRACEPARSER_H

#include <string>

#include "tools/trace/TraceModel.h"

namespace trace {

// The day as far as the bytes tell it; damaged parts become warnings, never a failure.
// terminal: only the entries of the terminal of that name ("" for every entry).
Day ParseTrace(const std::string& bytes, const std::string& name = "",
               const std::string& terminal = "");

// Reads and parses a file. False, with a message, when the file cannot be read or holds no
// trace entry at all.
bool LoadTrace(const std::string& path, Day& day, std::string& error,
               const std::string& terminal = "");

}  // namespace trace

#endif
