// Completes an operation from what its lines imply: frame types the trace mode did not write,
// the terminal's frames at modes that do not log them (marked as inferred, with what is known
// of them), the host callbacks, and the time-outs.
#ifndef VESKA_TOOLS_TRACE_DIALOGUEINFERENCE_H
#define VESKA_TOOLS_TRACE_DIALOGUEINFERENCE_H

#include "tools/trace/TraceModel.h"

namespace trace {

void CompleteOperation(Operation& op, bool lastInFile);

}  // namespace trace

#endif
