/*
 * Unchanged stretches are copied in one append, and the bytes between them are spelled by
 * appendEscape, except a line feed of the library's own. The Trace form finds those bytes with
 * scan::FindSpecial, the quoted forms with quotedSpecial. Unescape reads the Trace form back in a
 * single pass.
 */
#include "tracing/TraceEscape.h"

#include "tracing/ByteScan.h"

namespace tracing {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, unsigned char c) {
    // No terminating zero, so the append goes by the array's size: byte 0x1B gives the four
    // characters \x1B.
    const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
    out.append(escape, sizeof escape);
}

// One byte that a form changes.
void appendEscape(std::string& out, unsigned char c, Escapes form) {
    // In QuotedHex a line feed falls through to the last branch and becomes \x0A.
    const bool named = form != Escapes::QuotedHex;
    if (c == '\\') {
        out.append("\\\\", 2);
    } else if (c == '"') {
        out.append("\\\"", 2);
    } else if (named && c == '\n') {
        out.append("\\n", 2);
    } else if (named && c == '\r') {
        out.append("\\r", 2);
    } else if (form == Escapes::Quoted && c == '\t') {
        out.append("\\t", 2);
    } else {
        appendHex(out, c);
    }
}

bool quotedSpecial(unsigned char c) {
    // The unsigned type matters: as a signed char, a UTF-8 byte such as 0xC3 would be negative and
    // pass the first test.
    return c < 0x20 || c == 0x7f || c == '\\' || c == '"';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool NeedsEscape(std::string_view text) {
    return scan::FindSpecial(text, 0) != text.size();
}

void AppendEscaped(std::string& out, std::string_view text, bool ownLineFeeds) {
    // Start of the stretch not yet copied; the append after the loop writes what follows the last
    // special byte.
    size_t plain = 0;
    for (size_t i = scan::FindSpecial(text, 0); i < text.size();
         i = scan::FindSpecial(text, plain)) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        if (c == '\n' && ownLineFeeds) {
            // Written raw, so Unescape leaves it as CR LF.
            out.append("\r\n", 2);
        } else {
            appendEscape(out, c, Escapes::Trace);
        }
    }
    out.append(text.data() + plain, text.size() - plain);
}

void AppendEscaped(std::string& out, std::string_view text, Escapes form) {
    if (form == Escapes::Trace) {
        AppendEscaped(out, text, false);
        return;
    }
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!quotedSpecial(c)) continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        appendEscape(out, c, form);
    }
    out.append(text.data() + plain, text.size() - plain);
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char next = text[i + 1];
        if (next == 'n' || next == 'r' || next == '\\') {
            out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : '\\');
            // The second character is used up here, so that an escaped backslash followed by n
            // does not become a line feed.
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && hexValue(text[i + 2]) >= 0 &&
                   hexValue(text[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace tracing
