// Opening a line from its settings on a real pseudo-terminal: the settings reach the line, and
// each failed step is reported with the platform's error.
#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <string>

#include "platform/LineFactory.h"
#include "tools/peer/Pty.h"

using platform::LineSettings;
using platform::OpenLine;
using platform::OpenStep;
using platform::Parity;

namespace {

platform::DevicePath device(const std::string& path) {
    return platform::DevicePath{path};
}

}  // namespace

// A pseudo-terminal keeps its own character size and parity, so only the rate is seen here;
// the other settings are checked where they can fail, below.
TEST(LineFactory, TheRateReachesTheLineRawAndExclusive) {
    struct Case {
        int rate;
        speed_t speed;
    } cases[] = {{9600, B9600}, {19200, B19200}, {115200, B115200}};
    for (const Case& c : cases) {
        peer::Pty pty;
        ASSERT_TRUE(pty.ok());
        LineSettings settings;
        settings.rate = c.rate;
        platform::OpenedLine opened = OpenLine(device(pty.slavePath()), settings);
        ASSERT_EQ(opened.failedStep, OpenStep::None) << c.rate;
        ASSERT_TRUE(opened.line && opened.line->isOpen());
        EXPECT_TRUE(opened.settingsRead);
        EXPECT_EQ(opened.handle, opened.line->handleValue());
        struct termios t {};
        ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.rate;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.rate;
        EXPECT_EQ(OpenLine(device(pty.slavePath()), settings).failedStep, OpenStep::Open);
    }
}

TEST(LineFactory, AFailedStepIsNamedWithItsError) {
    peer::Pty pty;
    ASSERT_TRUE(pty.ok());

    platform::OpenedLine missing = OpenLine(device("/nonexistent/veska-line"), LineSettings{});
    EXPECT_EQ(missing.failedStep, OpenStep::Open);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.handle, -1);
    EXPECT_FALSE(missing.line);

    platform::OpenedLine first = OpenLine(device(pty.slavePath()), LineSettings{});
    ASSERT_EQ(first.failedStep, OpenStep::None);
    platform::OpenedLine second = OpenLine(device(pty.slavePath()), LineSettings{});
    EXPECT_EQ(second.failedStep, OpenStep::Open);
    EXPECT_EQ(second.error, EBUSY);

    // Settings the line cannot take fail after the open, which had a handle.
    first.line->close();
    for (LineSettings bad :
         {LineSettings{0, 8, Parity::None, 1}, LineSettings{9600, 9, Parity::None, 1},
          LineSettings{9600, 8, Parity::None, 3}}) {
        platform::OpenedLine refused = OpenLine(device(pty.slavePath()), bad);
        EXPECT_EQ(refused.failedStep, OpenStep::ApplySettings) << bad.rate << bad.dataBits;
        EXPECT_GE(refused.handle, 0);
        EXPECT_FALSE(refused.line);
    }
    // A refused open let the line go: it opens again.
    EXPECT_EQ(OpenLine(device(pty.slavePath()), LineSettings{}).failedStep, OpenStep::None);
}
