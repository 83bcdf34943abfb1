// The line-mode text built from a rate and a three-character mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/CRS232.h"

namespace {

// One row of the table: the arguments, the return code, and the two visible effects, the text the
// port keeps and what it prints.
struct ModeCase {
    int rate;
    const char* mode;
    int result;
    // Parts are added in the order baud, data, parity, stop, so a failed row shows how far the
    // build got: "8X1" passes the 8, stops at X and leaves "baud=19200 data=8". The parity letter
    // ends up in lower case.
    const char* built;
    const char* printed;
};

TEST(SerialMode, BuildModeStringFromRateAndMode) {
    const ModeCase cases[] = {
        {19200, "8N1", 0, "baud=19200 data=8 parity=n stop=1", ""},
        {115200, "7E2", 0, "baud=115200 data=7 parity=e stop=2", ""},
        {9600, "5o1", 0, "baud=9600 data=5 parity=o stop=1", ""},
        {128000, "6n2", 0, "baud=128000 data=6 parity=n stop=2", ""},
        {110, "8e1", 0, "baud=110 data=8 parity=e stop=1", ""},
        {1000000, "8N1", 0, "baud=1000000 data=8 parity=n stop=1", ""},
        {256000, "8O1", 0, "baud=256000 data=8 parity=o stop=1", ""},
        // Rates off the list fall back to 19200.
        {14400, "8N1", 0, "baud=19200 data=8 parity=n stop=1", ""},
        {-9600, "8N1", 0, "baud=19200 data=8 parity=n stop=1", ""},
        {2000000, "8N1", 0, "baud=19200 data=8 parity=n stop=1", ""},
        // A bad mode keeps what was built so far.
        {19200, "8N", 1, "baud=19200", "invalid mode \"8N\"\n"},
        {19200, "8N12", 1, "baud=19200", "invalid mode \"8N12\"\n"},
        {19200, "", 1, "baud=19200", "invalid mode \"\"\n"},
        {19200, "9N1", 1, "baud=19200", "invalid number of data-bits '9'\n"},
        {19200, "4N1", 1, "baud=19200", "invalid number of data-bits '4'\n"},
        {19200, "8X1", 1, "baud=19200 data=8", "invalid parity 'X'\n"},
        {19200, "8M1", 1, "baud=19200 data=8", "invalid parity 'M'\n"},
        {19200, "8N3", 1, "baud=19200 data=8 parity=n", "invalid number of stop bits '3'\n"},
        {19200, "8N0", 1, "baud=19200 data=8 parity=n", "invalid number of stop bits '0'\n"},
    };
    // A null line will do, as the cases only build text. All rows share this port, so a row also
    // fails if text from the row before is left over.
    CRS232 port(std::unique_ptr<platform::SerialLine>(), "none");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " \"" + c.mode + "\"");
        // Each capture must be ended by GetCapturedStdout before the next row, because gtest
        // allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(port.BuildModeString(c.rate, c.mode), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(port.ModeString(), c.built);
    }
}

}  // namespace
