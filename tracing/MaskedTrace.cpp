// The trace lines that carry a message, a container or a frame: masked along the structure of
// what they carry, then handed to the tracer as already masked.
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"

namespace tracing {

void TraceMessage(std::string_view prefix, std::string_view text, std::string_view message,
                  short level) {
    if (g_tracer->Enabled(level)) g_tracer->TraceMasked(prefix, text, MaskMessage(message), level);
}

void TraceContainer(std::string_view prefix, std::string_view text, std::string_view container,
                    short level) {
    if (g_tracer->Enabled(level))
        g_tracer->TraceMasked(prefix, text, MaskContainer(container), level);
}

void TraceFrame(std::string_view prefix, std::string_view text, std::string_view frame,
                short level) {
    if (g_tracer->Enabled(level)) g_tracer->TraceMasked(prefix, text, MaskFrame(frame), level);
}

void TraceRawMessage(std::string_view message, short level) {
    if (g_tracer->Enabled(level)) g_tracer->TraceRawMasked(MaskMessage(message), level);
}

void TraceRawFrame(std::string_view frameSoFar, size_t offset, short level) {
    if (!g_tracer->Enabled(level) || offset >= frameSoFar.size()) return;
    g_tracer->TraceRawMasked(std::string_view(MaskFrame(frameSoFar)).substr(offset), level);
}

}  // namespace tracing
