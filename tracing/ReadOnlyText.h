// Whether a text lies in the read-only data of the program or library that holds the tracer
// (its string literals): such a text never changes, so what the trace must do with it (escape
// it, mask a number in it) can be worked out once and kept.
#ifndef VESKA_TRACING_READONLYTEXT_H
#define VESKA_TRACING_READONLYTEXT_H

#include <cstddef>

namespace tracing {

bool IsReadOnlyText(const char* text, size_t size);

}  // namespace tracing

#endif
