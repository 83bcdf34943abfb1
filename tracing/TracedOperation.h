// Marks an operation of the library for the tracer: the day's file is looked up again when
// it starts, and within it at most once per kFileCheckMs, instead of before every entry; the
// thread's lines are gathered until the next flush point (tracing::FlushEntries) and written
// when the operation ends. Outside operations every entry looks the file up and is written
// at once.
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
