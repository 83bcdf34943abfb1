// Gathers what the current thread traces while it lives into one write: a Trace and the raw
// pieces that continue its line reach the file whole, so that entries of other processes
// appending to the same day's file never land inside it. Hold one only around pieces that are
// traced together, never across a host callback.
#ifndef VESKA_TRACING_TRACELINE_H
#define VESKA_TRACING_TRACELINE_H

namespace tracing {

class TraceLine {
  public:
    TraceLine();
    ~TraceLine();
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;
};

}  // namespace tracing

#endif
