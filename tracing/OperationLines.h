// The lines that open and close an operation in the trace ("********** Payment - Debut
// **********"): their text depends only on the operation's name, so each is prepared once per
// name and written as it is.
#ifndef VESKA_TRACING_OPERATIONLINES_H
#define VESKA_TRACING_OPERATIONLINES_H

namespace tracing {

// name: the operation's name as the trace shows it.
void TraceOperationStart(const char* name);
void TraceOperationEnd(const char* name);

}  // namespace tracing

#endif
