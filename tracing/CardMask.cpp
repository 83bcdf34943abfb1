#include "tracing/CardMask.h"

#include <algorithm>
#include <cstdlib>

#include "tracing/CTracing.h"

namespace tracing {

namespace {

constexpr size_t kKey = 4;
constexpr size_t kLength = 4;
constexpr size_t kMessageHeader = 3 + 4;
constexpr size_t kFrameHeader = 21;
constexpr size_t kMinDigits = 13;
constexpr size_t kMaxDigits = 19;
constexpr size_t kKeepFirst = 6;
constexpr size_t kKeepLast = 4;

bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool luhn(std::string_view digits) {
    int sum = 0;
    bool twice = false;
    for (size_t i = digits.size(); i-- > 0;) {
        int d = digits[i] - '0';
        if (twice) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

// Masks the value of declared length `length` at `start`, of which the container (ending at
// size) may hold only the beginning.
void maskValue(std::string& text, size_t start, size_t length, size_t size) {
    const size_t end = std::min(start + length, size);
    for (size_t i = start + kKeepFirst; i < start + length - kKeepLast && i < end; ++i)
        text[i] = '*';
}

// The walk of the container lookups: 4-character key; keys beginning with "A" open a group and
// are followed by a length that is stepped over; other keys are followed by a length as atoi
// reads it and the value. The container ends at size.
void maskFrom(std::string& text, size_t pos, size_t size) {
    while (pos + kKey <= size) {
        const bool group = text[pos] == 'A';
        pos += kKey;
        if (group) {
            pos += kLength;
            continue;
        }
        if (pos + kLength > size) return;
        char lengthText[kLength + 1] = {text[pos], text[pos + 1], text[pos + 2], text[pos + 3],
                                        '\0'};
        const int declared = std::atoi(lengthText);
        pos += kLength;
        if (declared < 0) return;
        const size_t length = static_cast<size_t>(declared);
        if (length >= kMinDigits && length <= kMaxDigits) {
            std::string_view value =
                std::string_view(text).substr(pos, std::min(length, size - pos));
            const bool cutShort = value.size() < length;
            if (allDigits(value) && (cutShort || luhn(value))) maskValue(text, pos, length, size);
        }
        pos += length;
    }
}

std::string masked(std::string_view text, size_t containerStart, size_t containerEnd) {
    std::string out(text);
    if (containerEnd > containerStart) maskFrom(out, containerStart, containerEnd);
    return out;
}

}  // namespace

bool IsCardNumber(std::string_view value) {
    return value.size() >= kMinDigits && value.size() <= kMaxDigits && allDigits(value) &&
           luhn(value);
}

std::string MaskContainer(std::string_view container) {
    return masked(container, 0, container.size());
}

std::string MaskMessage(std::string_view message) {
    return masked(message, kMessageHeader, message.size());
}

std::string MaskFrame(std::string_view frame) {
    // The message ends where the frame's length says; a trailer may follow.
    size_t end = frame.size();
    if (frame.size() >= kFrameHeader) {
        std::string_view length = frame.substr(17, 4);
        if (allDigits(length)) {
            const size_t counted = static_cast<size_t>(std::atoi(std::string(length).c_str()));
            if (counted >= kFrameHeader) end = std::min(end, counted);
        }
    }
    return masked(frame, kFrameHeader + kMessageHeader, end);
}

void TraceMessage(std::string_view prefix, std::string_view text, std::string_view message,
                  short level) {
    if (g_tracer->Enabled(level)) g_tracer->Trace(prefix, text, MaskMessage(message), level);
}

void TraceContainer(std::string_view prefix, std::string_view text, std::string_view container,
                    short level) {
    if (g_tracer->Enabled(level)) g_tracer->Trace(prefix, text, MaskContainer(container), level);
}

void TraceFrame(std::string_view prefix, std::string_view text, std::string_view frame,
                short level) {
    if (g_tracer->Enabled(level)) g_tracer->Trace(prefix, text, MaskFrame(frame), level);
}

void TraceRawMessage(std::string_view message, short level) {
    if (g_tracer->Enabled(level)) g_tracer->TraceRaw(MaskMessage(message), level);
}

void TraceRawFrame(std::string_view frameSoFar, size_t offset, short level) {
    if (!g_tracer->Enabled(level) || offset >= frameSoFar.size()) return;
    g_tracer->TraceRaw(std::string_view(MaskFrame(frameSoFar)).substr(offset), level);
}

}  // namespace tracing
