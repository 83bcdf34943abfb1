// The trace mode: which levels reach the file, and when the caller's prefix is written.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Workspace.h"
#include "tests/tracing/TraceClock.h"
#include "tracing/CTracing.h"

using testing_support::ReadFile;
using tracing_test::FixedClockTest;
using tracing_test::kBanner;
using tracing_test::kStamp;

namespace {

// One mode tried against one level. The prefixed field is read only when written is true, since a
// filtered-out entry leaves no text to compare.
struct MaskCase {
    short mode;
    short level;
    bool written;
    bool prefixed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MaskCase; without it a failing case would be shown as raw bytes.
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << "mode " << c.mode << " level " << c.level;
}

// Takes WithParamInterface and not TestWithParam, because the fixture already brings the
// ::testing::Test base and a second one would be ambiguous.
class TraceMask : public FixedClockTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(TraceMask, LevelAgainstMode) {
    const MaskCase& c = GetParam();
    CTracing tracer;
    tracer.SetTraceMode(c.mode);
    tracer.Trace("CRS232::", "Receive - Trame : ", c.level);
    if (!c.written) {
        // A filtered-out entry touches no file.
        EXPECT_FALSE(dayFileExists());
        return;
    }
    EXPECT_EQ(dayFile(), kBanner + "\r\n" + kStamp + " - " + (c.prefixed ? "CRS232::" : "") +
                             "Receive - Trame : ");
}

// An entry passes when mode and level share a bit: 1 & 3 is 1 and is written, 1 & 2 is 0 and is
// dropped. Mode 5 with level 1 passes on bit 1 and gets its prefix from bit 4, though the level
// lacks that bit.
INSTANTIATE_TEST_SUITE_P(
    Levels, TraceMask,
    ::testing::Values(MaskCase{1, 255, true, false}, MaskCase{1, 3, true, false},
                      MaskCase{1, 1, true, false}, MaskCase{1, 32, false, false},
                      MaskCase{1, 2, false, false},
                      // Bit 4 selects the prefix and passes only 255.
                      MaskCase{4, 255, true, true}, MaskCase{4, 3, false, false},
                      MaskCase{4, 32, false, false}, MaskCase{4, 128, false, false},
                      MaskCase{5, 1, true, true}, MaskCase{32, 32, true, false},
                      MaskCase{255, 16, true, true},
                      // No caller uses a level above 128.
                      MaskCase{256, 255, false, false}, MaskCase{0x7F00, 255, false, false}),
    [](const ::testing::TestParamInfo<MaskCase>& test) {
        // Test names must be unique and hold only letters, digits and underscores, so a repeated
        // pair or a negative number would not do; 0x7F00 gives Mode32512Level255.
        return "Mode" + std::to_string(test.param.mode) + "Level" +
               std::to_string(test.param.level);
    });

TEST(TraceMode, ZeroOrBelowBecomesOne) {
    const struct {
        short given, stored;
    } cases[] = {{0, 1}, {-5, 1}, {-32768, 1}, {1, 1}, {4, 4}, {256, 256}, {32767, 32767}};
    CTracing tracer;
    EXPECT_EQ(tracer.GetTraceMode(), 1);
    for (const auto& c : cases) {
        tracer.SetTraceMode(c.given);
        EXPECT_EQ(tracer.GetTraceMode(), c.stored) << c.given;
    }
}

// The three forms of an entry, with and without the prefix bit; the message-only form has no
// prefix to show.
TEST_F(FixedClockTest, PrefixOnlyWithBitFourAndNeverForTheMessageOnlyForm) {
    CTracing tracer;
    tracer.SetTraceMode(255);
    tracer.Trace("CRS232::", "CRS232 - Handle value : ", "5", 255);
    tracer.Trace("CProcess::", "SendAppli", 32);
    tracer.Trace("Erreur de configuration.", 255);
    // Bit 4 is now off for the same tracer: 1 & 255 and 1 & 1 still pass, but the next two entries
    // lose their prefix.
    tracer.SetTraceMode(1);
    tracer.Trace("CRS232::", "CRS232 - Handle value : ", "6", 255);
    tracer.Trace("CProcess::", "ReceiveAppli", 1);
    const std::string s = "\r\n" + kStamp + " - ";
    EXPECT_EQ(dayFile(), kBanner + s + "CRS232::CRS232 - Handle value : 5" + s +
                             "CProcess::SendAppli" + s + "Erreur de configuration." + s +
                             "CRS232 - Handle value : 6" + s + "ReceiveAppli");
}

}  // namespace
