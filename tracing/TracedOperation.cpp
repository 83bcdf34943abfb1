/*
 * Ties BeginOperation and EndOperation to a scope, early returns and exceptions included.
 */
#include "tracing/TracedOperation.h"

#include "tracing/CTracing.h"

namespace tracing {

TracedOperation::TracedOperation() {
    BeginOperation();
}

TracedOperation::~TracedOperation() {
    EndOperation();
}

}  // namespace tracing
