/*
 * Pairs HoldLines with ReleaseLines, on early returns and exceptions too.
 */
#include "tracing/TraceLine.h"

#include "tracing/CTracing.h"

namespace tracing {

TraceLine::TraceLine() {
    HoldLines();
}

TraceLine::~TraceLine() {
    ReleaseLines();
}

}  // namespace tracing
