// The texts of an entry are read eight bytes at a time: a byte that needs escaping, or a digit
// of a card number, is found wherever it stands in a word or in the bytes after the last one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tracing/TraceClock.h"
#include "tracing/CTracing.h"
#include "tracing/TraceEscape.h"

using tracing_test::FixedClockTest;
using tracing_test::kBanner;
using tracing_test::kStamp;

namespace {

// A 20-byte text: two words and four bytes after them.
const std::string kPlain = "abcdefghijklmnopqrst";

// One byte as the trace writes a value from outside.
std::string escapedByte(unsigned char c) {
    if (c == '\n') return "\\n";
    if (c == '\r') return "\\r";
    if (c == '\\') return "\\\\";
    if (c < 0x20 || c == 0x7f) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02X", c);
        return hex;
    }
    return std::string(1, static_cast<char>(c));
}

TEST(EntryText, EveryByteIsEscapedAtEveryPlace) {
    for (int b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        for (size_t at = 0; at < kPlain.size(); ++at) {
            SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at);
            std::string value = kPlain;
            value[at] = static_cast<char>(c);
            const std::string want = kPlain.substr(0, at) + escapedByte(c) + kPlain.substr(at + 1);
            std::string out = "before ";
            tracing::AppendEscaped(out, value);
            ASSERT_EQ(out, "before " + want);
            ASSERT_EQ(tracing::NeedsEscape(value), want != value);
            // The library's own line feeds are line breaks.
            std::string own;
            tracing::AppendEscaped(own, value, true);
            ASSERT_EQ(own,
                      c == '\n' ? kPlain.substr(0, at) + "\r\n" + kPlain.substr(at + 1) : want);
        }
    }
}

TEST(EntryText, EscapesSideBySideAcrossAWordBoundary) {
    std::string out;
    tracing::AppendEscaped(out, std::string("abcdef\\\x01\x7f\rgh\n", 13));
    EXPECT_EQ(out, "abcdef\\\\\\x01\\x7F\\rgh\\n");
}

// A card number starting at each place of a word, with its last digits in the next word or
// after it, is masked in the library's own text, in a detail and in a raw piece alike. No other
// digit stands beside it: a digit missed anywhere would leave the shortest one in the clear.
TEST_F(FixedClockTest, ACardNumberIsMaskedWhereverItStands) {
    const struct {
        const char* number;
        const char* masked;
    } cards[] = {
        {"4222222222222", "422222***2222"},  // 13 digits, the fewest a card number has
        {"4970100000000006", "497010******0006"},
    };
    CTracing tracer;
    tracer.SetTraceMode(255);
    std::string want = kBanner;
    for (const auto& c : cards) {
        for (size_t at = 0; at < 17; ++at) {
            const std::string before(at, 'x');
            const std::string text = before + c.number + "=fin";
            const std::string masked = before + c.masked + "=fin";
            tracer.Trace(text, 1);
            tracer.Trace("VESKAAPI::", "carte : ", text, 1);
            tracer.TraceRaw(text, 1);
            want += "\r\n" + kStamp + " - " + masked;
            want += "\r\n" + kStamp + " - VESKAAPI::carte : " + masked + masked;
        }
    }
    EXPECT_EQ(dayFile(), want);
}

// What the tracer keeps about a text it has seen is only ever about a text that cannot change:
// a buffer that held a plain text at one moment and a card number at the next, at the same
// place and of the same length, has the number masked; so has a literal, every time.
TEST_F(FixedClockTest, ATextSeenBeforeIsLookedAtAgainWhenItMayHaveChanged) {
    CTracing tracer;
    tracer.SetTraceMode(255);
    std::string buffer = "aaaaaaaaaaaaaaaa";
    const char* place = buffer.data();
    tracer.Trace(buffer, 1);
    buffer.replace(0, buffer.size(), "4970100000000006");
    ASSERT_EQ(buffer.data(), place);
    tracer.Trace(buffer, 1);
    for (int i = 0; i < 2; ++i) tracer.Trace("carte 4970100000000006", 1);
    EXPECT_EQ(dayFile(), kBanner + "\r\n" + kStamp + " - aaaaaaaaaaaaaaaa" + "\r\n" + kStamp +
                             " - 497010******0006" + "\r\n" + kStamp + " - carte 497010******0006" +
                             "\r\n" + kStamp + " - carte 497010******0006");
}

}  // namespace
