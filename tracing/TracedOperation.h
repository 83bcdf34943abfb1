// Marks an operation of the library for the tracer: the day's file is looked up again when
// it starts, and within it at most once per kFileCheckMs, instead of before every entry.
// Outside operations every entry still looks it up.
#ifndef VESKA_TRACING_TRACEDOPERATION_H
#define VESKA_TRACING_TRACEDOPERATION_H

namespace tracing {

class TracedOperation {
  public:
    TracedOperation();
    ~TracedOperation();
    TracedOperation(const TracedOperation&) = delete;
    TracedOperation& operator=(const TracedOperation&) = delete;
};

}  // namespace tracing

#endif
