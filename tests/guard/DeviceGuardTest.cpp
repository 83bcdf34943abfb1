// The guard every test program links: which nodes it lets be opened, and that an open of any
// other character device, the library's own included, ends the program before the device is
// touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "link/CRS232.h"
#include "tests/support/DeviceGuard.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/Pty.h"

using device_guard::Harmless;

namespace {

// A character device that is no pty, present on most machines, and harmless to open for
// reading should the guard ever let it through.
constexpr const char* kRefused = "/dev/kmsg";

bool exists(const char* path) {
    return access(path, F_OK) == 0;
}

TEST(DeviceGuard, LetsThroughOnlyPtysAndWhatTheTestMade) {
    testing_support::Workspace ws;
    peer::Pty pty;
    ASSERT_TRUE(pty.ok());
    testing_support::WriteFile("plain", "");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(symlink(pty.slavePath().c_str(), "to-pty"), 0);
    ASSERT_EQ(symlink("/dev/tty", "to-tty"), 0);
    const struct {
        std::string path;
        bool harmless;
    } cases[] = {
        {pty.slavePath(), true}, {"to-pty", true},  {"/dev/ptmx", true}, {"/dev/null", true},
        {"plain", true},         {"fifo", true},    {ws.dir(), true},    {"/missing/line", true},
        {"/dev/tty", false},     {"to-tty", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Harmless(c.path), c.harmless);
    }
    // Only looked at, never opened.
    for (const char* device :
         {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0", "/dev/console", kRefused}) {
        SCOPED_TRACE(device);
        if (exists(device)) {
            EXPECT_FALSE(Harmless(device));
        }
    }
}

using DeviceGuardDeathTest = ::testing::Test;

TEST_F(DeviceGuardDeathTest, OpeningAnyOtherDeviceEndsTheProgram) {
    if (!exists(kRefused)) GTEST_SKIP() << kRefused << " is not on this machine";
    const std::string report = std::string("refused to open ") + kRefused;
    EXPECT_DEATH(open(kRefused, O_RDONLY | O_NOCTTY), report);
    EXPECT_DEATH(openat(AT_FDCWD, kRefused, O_RDONLY | O_NOCTTY), report);
    testing_support::Workspace ws;
    EXPECT_DEATH(CRS232("COM1", 19200, kRefused), report);
}

// As a fuzz target sets it: the open fails as one without permission, and the library goes on.
TEST(DeviceGuard, CanFailTheOpenInstead) {
    if (!exists(kRefused)) GTEST_SKIP() << kRefused << " is not on this machine";
    testing_support::Workspace ws;
    device_guard::SetRefusal(device_guard::Refusal::FailTheOpen);
    errno = 0;
    const int fd = open(kRefused, O_RDONLY | O_NOCTTY);
    const int error = errno;
    CRS232 port("COM1", 19200, kRefused);
    device_guard::SetRefusal(device_guard::Refusal::EndTheProgram);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(port.GetStatus(), -1);
    EXPECT_TRUE(testing_support::HasEntry(ws.traceText(), "CRS232 - OpenPort Failure. Error : 13"))
        << ws.traceText();
}

TEST(DeviceGuard, PtysAndFilesStillOpen) {
    testing_support::Workspace ws;
    peer::Pty pty;
    ASSERT_TRUE(pty.ok());
    CRS232 port("COM1", 19200, pty.slavePath());
    EXPECT_EQ(port.GetStatus(), 3);
    const int fd = open("made", O_CREAT | O_WRONLY, 0640);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat st {};
    ASSERT_EQ(stat("made", &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0640u & ~mask);
}

}  // namespace
