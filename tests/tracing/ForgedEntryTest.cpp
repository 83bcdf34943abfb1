// Values from outside cannot make a trace line of their own: control characters in a detail or
// a raw piece are written escaped, while the library's own texts keep their line breaks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tracing/TraceClock.h"
#include "tracing/CTracing.h"
#include "tracing/TraceEscape.h"

using tracing_test::FixedClockTest;
using tracing_test::kBanner;
using tracing_test::kStamp;

namespace {

// The CR LF after "0000" is followed by text shaped like a real stamp and entry, so written as it
// came it would read as a second line of the trace.
const std::string kForged =
    "0000\r\n23/10 16:51:07.045 - -------------------- Void - Fin --------------------";
// Only the two control bytes differ from kForged: each becomes a backslash and a letter, and the
// rest stays as it was.
const std::string kForgedEscaped =
    "0000\\r\\n23/10 16:51:07.045 - -------------------- Void - Fin --------------------";

TEST_F(FixedClockTest, ADetailCannotStartALine) {
    CTracing tracer;
    tracer.Trace("VESKAAPI::", "FunctionTemplate - Exception de la fonction Display : ", kForged,
                 255);
    // No trace mode is set here, and the expected line has no "VESKAAPI::" in front; the card
    // number test sets mode 255 and expects it.
    EXPECT_EQ(dayFile(),
              kBanner + "\r\n" + kStamp +
                  " - FunctionTemplate - Exception de la fonction Display : " + kForgedEscaped);
}

TEST_F(FixedClockTest, ARawPieceCannotStartALine) {
    CTracing tracer;
    tracer.SetTraceMode(16);
    tracer.Trace("CRS232::", "Send - ", 16);
    // Raw pieces carry no stamp and continue the line that the Trace call before them began, so
    // both end up behind "Send - ".
    tracer.TraceRaw("touch x;#\n", 16);
    tracer.TraceRawMasked("\x01\x7f\\", 16);
    EXPECT_EQ(dayFile(), kBanner + "\r\n" + kStamp + " - Send - touch x;#\\n\\x01\\x7F\\\\");
}

TEST_F(FixedClockTest, TheLibrarysOwnLineBreaksStay) {
    CTracing tracer;
    // The closing line feed is stored as CR LF and the next entry opens with its own CR LF, which
    // leaves an empty line between the two.
    tracer.Trace("Erreur de configuration.\nFin du programme.\n", 255);
    tracer.Trace("-------------------- Payment - Fin --------------------\n", 255);
    EXPECT_EQ(dayFile(), kBanner + "\r\n" + kStamp +
                             " - Erreur de configuration.\r\nFin du programme.\r\n\r\n" + kStamp +
                             " - -------------------- Payment - Fin --------------------\r\n");
}

TEST_F(FixedClockTest, CardNumbersAreMaskedInEveryKindOfEntry) {
    CTracing tracer;
    tracer.SetTraceMode(255);
    // The Luhn sum of these 19 digits is 94, not a multiple of ten; that of 4970100000000006 is
    // 30, so only the latter counts as a card number.
    tracer.Trace("VESKAAPI::", "SignOn - tagTransTimeOut : ", "1234567890123456789", 8);
    // The spaced number stands in the library's own text: its spaces stay where they are, and only
    // the six middle digits are masked.
    tracer.Trace("VESKAAPI::", "refus 4970 1000 0000 0006 : ", "CARTE 4970100000000006", 255);
    tracer.TraceRaw(";4970100000000006=2512?", 255);
    const std::string text = dayFile();
    EXPECT_EQ(text.find("4970100000000006"), std::string::npos) << text;
    EXPECT_NE(text.find(" - VESKAAPI::SignOn - tagTransTimeOut : 1234567890123456789"),
              std::string::npos)
        << "19 digits failing the check stay";
    EXPECT_NE(
        text.find(
            " - VESKAAPI::refus 4970 10** **** 0006 : CARTE 497010******0006;497010******0006="),
        std::string::npos)
        << text;
}

struct EscapeCase {
    const char* name;
    std::string value;
    std::string escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

// The length 7 in OtherControls is needed because the value starts with a zero byte, which would
// otherwise end the string at once. The Backslash row holds the characters \x41 and \n as plain
// text: unless their backslashes were doubled, they would read back as "A" and a line feed.
const EscapeCase kEscapes[] = {
    {"Plain", "F003 000B0004 0000", "F003 000B0004 0000"},
    {"LineBreaks", "a\r\nb\n", "a\\r\\nb\\n"},
    {"OtherControls", std::string("\0\x1b[2J\t\x7f", 7), "\\x00\\x1B[2J\\x09\\x7F"},
    {"Backslash", "C:\\x41\\n", "C:\\\\x41\\\\n"},
    {"HighBytesStay", "caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, IsOneLineAndReadsBack) {
    const EscapeCase& c = GetParam();
    std::string out;
    tracing::AppendEscaped(out, c.value);
    EXPECT_EQ(out, c.escaped);
    EXPECT_EQ(tracing::Unescape(out), c.value);
    // NeedsEscape has to be true exactly when escaping changes the value.
    EXPECT_EQ(tracing::NeedsEscape(c.value), c.value != c.escaped);
}

INSTANTIATE_TEST_SUITE_P(Values, Escape, ::testing::ValuesIn(kEscapes),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Unescape, UnknownAndCutShortEscapesStayAsTheyAre) {
    // In turn: an unknown letter, one hex digit where two are needed, two characters that are not
    // hex, and a backslash with nothing after it.
    EXPECT_EQ(tracing::Unescape("\\q \\x4 \\xZZ \\"), "\\q \\x4 \\xZZ \\");
}

}  // namespace
