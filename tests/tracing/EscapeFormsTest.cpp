// The one escaping rule in its three forms: what the trace, the tools' quoted texts and the
// modern interface's containers make of each kind of byte, and that a value read back from a
// trace is the value as it came.
#include <gtest/gtest.h>

#include <string>

#include "tracing/TraceEscape.h"

namespace {

using tracing::Escapes;

struct Row {
    std::string bytes;
    const char* trace;
    const char* quoted;
    const char* quotedHex;
};

const Row kRows[] = {
    {"plain text", "plain text", "plain text", "plain text"},
    {"a\"b", "a\"b", "a\\\"b", "a\\\"b"},
    {"a\\b", "a\\\\b", "a\\\\b", "a\\\\b"},
    {"\r\n", "\\r\\n", "\\r\\n", "\\x0D\\x0A"},
    {"\t", "\\x09", "\\t", "\\x09"},
    {std::string("\0\x1f\x7f", 3), "\\x00\\x1F\\x7F", "\\x00\\x1F\\x7F", "\\x00\\x1F\\x7F"},
    {"\xc3\xa9\xff", "\xc3\xa9\xff", "\xc3\xa9\xff", "\xc3\xa9\xff"},
};

std::string escaped(const std::string& bytes, Escapes form) {
    std::string out = ">";
    tracing::AppendEscaped(out, bytes, form);
    return out.substr(1);
}

TEST(EscapeForms, EachKindOfByteInEachForm) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.trace);
        EXPECT_EQ(escaped(row.bytes, Escapes::Trace), row.trace);
        EXPECT_EQ(escaped(row.bytes, Escapes::Quoted), row.quoted);
        EXPECT_EQ(escaped(row.bytes, Escapes::QuotedHex), row.quotedHex);
    }
}

TEST(EscapeForms, TheTraceFormIsTheTraceLinesOwnAndReadsBack) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    std::string line;
    tracing::AppendEscaped(line, all, false);
    EXPECT_EQ(escaped(all, Escapes::Trace), line);
    EXPECT_EQ(tracing::Unescape(line), all);
}

}  // namespace
