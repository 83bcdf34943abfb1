#include "tracing/OperationLines.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"

namespace tracing {

namespace {

constexpr short kLevel = 255;

std::string startText(const char* name) {
    return std::string(text::kStartHead) + name + text::kStartTail;
}

// The end line is followed by an empty line.
std::string endText(const char* name) {
    return std::string(text::kEndHead) + name + text::kEndTail + "\n";
}

// The names met so far, found by their address and checked by their text: a name in a buffer
// that later holds another is not taken for the first. Added under a mutex, read without one.
struct Lines {
    std::string name;
    std::atomic<const char*> key{nullptr};
    std::unique_ptr<FixedLine> start, end;
};
constexpr size_t kNames = 64;
Lines g_lines[kNames];
std::atomic<size_t> g_count{0};
std::mutex g_adding;

const Lines* find(const char* name, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (g_lines[i].key.load(std::memory_order_relaxed) == name &&
            std::strcmp(g_lines[i].name.c_str(), name) == 0)
            return &g_lines[i];
    return nullptr;
}

// nullptr once as many names as there is room for have been met: the lines are then made
// each time.
const Lines* linesFor(const char* name) {
    if (const Lines* lines = find(name, g_count.load(std::memory_order_acquire))) return lines;
    std::lock_guard<std::mutex> lock(g_adding);
    const size_t count = g_count.load(std::memory_order_relaxed);
    if (const Lines* lines = find(name, count)) return lines;
    if (count == kNames) return nullptr;
    Lines& lines = g_lines[count];
    lines.name = name;
    lines.start = std::make_unique<FixedLine>(startText(name));
    lines.end = std::make_unique<FixedLine>(endText(name));
    lines.key.store(name, std::memory_order_relaxed);
    g_count.store(count + 1, std::memory_order_release);
    return &lines;
}

}  // namespace

void TraceOperationStart(const char* name) {
    if (!g_tracer->Enabled(kLevel)) return;
    if (const Lines* lines = linesFor(name))
        g_tracer->TraceFixed(*lines->start, kLevel);
    else
        g_tracer->Trace(startText(name), kLevel);
}

void TraceOperationEnd(const char* name) {
    if (!g_tracer->Enabled(kLevel)) return;
    if (const Lines* lines = linesFor(name))
        g_tracer->TraceFixed(*lines->end, kLevel);
    else
        g_tracer->Trace(endText(name), kLevel);
}

}  // namespace tracing
