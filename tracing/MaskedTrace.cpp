// The trace lines that carry a message, a container or a frame: masked along the structure of
// what they carry, then handed to the tracer as already masked.
#include <string>

#include "tracing/CTracing.h"
#include "tracing/CardMask.h"

namespace tracing {

namespace {

// Kept per thread, so that a masked line costs no allocation. The tracer is done with it
// before a sink runs, so that a line the sink traces may reuse it.
std::string& maskBuffer() {
    thread_local std::string buffer;
    return buffer;
}

}  // namespace

void TraceMessage(std::string_view prefix, std::string_view text, std::string_view message,
                  short level) {
    if (!g_tracer->Enabled(level)) return;
    std::string& masked = maskBuffer();
    MaskMessageInto(masked, message);
    g_tracer->TraceMasked(prefix, text, masked, level);
}

void TraceContainer(std::string_view prefix, std::string_view text, std::string_view container,
                    short level) {
    if (!g_tracer->Enabled(level)) return;
    std::string& masked = maskBuffer();
    MaskContainerInto(masked, container);
    g_tracer->TraceMasked(prefix, text, masked, level);
}

void TraceFrame(std::string_view prefix, std::string_view text, std::string_view frame,
                short level) {
    if (!g_tracer->Enabled(level)) return;
    std::string& masked = maskBuffer();
    MaskFrameInto(masked, frame);
    g_tracer->TraceMasked(prefix, text, masked, level);
}

void TraceRawMessage(std::string_view message, short level) {
    if (!g_tracer->Enabled(level)) return;
    std::string& masked = maskBuffer();
    MaskMessageInto(masked, message);
    g_tracer->TraceRawMasked(masked, level);
}

void TraceRawFrame(std::string_view frameSoFar, size_t offset, short level) {
    if (!g_tracer->Enabled(level) || offset >= frameSoFar.size()) return;
    std::string& masked = maskBuffer();
    MaskFrameInto(masked, frameSoFar);
    g_tracer->TraceRawMasked(std::string_view(masked).substr(offset), level);
}

}  // namespace tracing
