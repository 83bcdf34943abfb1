// Which device a port number opens: the devicePort keys, the [COMPORTS] map and its fallback,
// and names too long for the configuration's buffers.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/config/ConfigFixture.h"

using config_test::ConfigTest;
using testing_support::HasEntry;

namespace {

struct PortCase {
    unsigned short number;
    std::string extra;  // lines of [RS232]
    const char* opens;  // "pty", or the port name reported when nothing opens
};

// COM2 is the pty; COM1 and COM3 name devices that do not exist, so each case shows which
// key was read.
TEST_F(ConfigTest, PortNumberChoosesTheDeviceKey) {
    ASSERT_TRUE(pty.ok());
    const PortCase cases[] = {
        {0, "", "/dev/ttyS0"},  // refused: not a COM name
        {0, "devicePort = COM2\n", "pty"},
        {1, "", "/missing/com1"},
        {1, "devicePort1 = COM2\n", "pty"},
        {2, "", "pty"},
        {3, "", "/missing/com3"},
        {3, "devicePort3 = COM2\n", "pty"},
        {4, "devicePort4 = COM2\n", "RS232"},  // no key is read for port 4
        {65535, "", "RS232"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + c.extra);
        EXPECT_EQ(configureQuietly("[RS232]\n" + c.extra + "[COMPORTS]\nCOM1 = /missing/com1\n" +
                                       "COM2 = " + pty.slavePath() + "\nCOM3 = /missing/com3\n",
                                   c.number),
                  0);
        ASSERT_NE(port(), nullptr);
        if (std::string(c.opens) == "pty") {
            EXPECT_EQ(port()->PortName(), pty.slavePath());
            EXPECT_EQ(port()->GetStatus(), 3);
        } else {
            EXPECT_EQ(port()->PortName(), c.opens);
            EXPECT_EQ(port()->GetStatus(), -1);
        }
    }
}

// Port names that are no COM name fail at once, whatever the port number.
TEST_F(ConfigTest, NamesThatAreNotComPortsOpenNothing) {
    const unsigned short numbers[] = {0, 4};
    for (unsigned short number : numbers) {
        ws.removeTrace();
        EXPECT_EQ(configure("", number), 0);
        ASSERT_NE(port(), nullptr);
        EXPECT_EQ(port()->GetStatus(), -1);
        EXPECT_EQ(port()->GetOpenResult(), -10);
        EXPECT_EQ(entries(), std::vector<std::string>{"Port inconnu."});
    }
}

// A value that does not fit the 19 characters of the buffer is refused whole: cut short, it
// would name another port, here one that [COMPORTS] maps to the pty.
TEST_F(ConfigTest, APortNameTooLongIsRefusedNotShortened) {
    ASSERT_TRUE(pty.ok());
    const std::string fits = "COM1_ABCDEFGHIJKLMN";  // 19 characters
    ASSERT_EQ(fits.size(), 19u);
    const struct {
        std::string name;
        bool opens;
    } cases[] = {{fits, true}, {fits + "O", false}, {fits + std::string(300, 'O'), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        ws.removeTrace();
        EXPECT_EQ(configure("[RS232]\ndevicePort1 = " + c.name + "\n[COMPORTS]\n" + fits + " = " +
                                pty.slavePath() + "\n",
                            1),
                  0);
        ASSERT_NE(port(), nullptr);
        EXPECT_EQ(port()->GetStatus(), c.opens ? 3 : -1);
        EXPECT_EQ(
            HasEntry(ws.traceText(), "CRS232 - OpenPort success. Port Name : " + pty.slavePath()),
            c.opens);
        EXPECT_EQ(HasEntry(ws.traceText(), "Port inconnu."), !c.opens);
    }
}

// Device paths have no length limit: a stable name under /dev/serial/by-id is long.
TEST_F(ConfigTest, ALongDevicePathOpens) {
    ASSERT_TRUE(pty.ok());
    const std::string dir = ws.dir() + "/serial/by-id";
    std::filesystem::create_directories(dir);
    const std::string link = dir + "/usb-Payment_Terminal_Serial_Adapter_0123456789-if00-port0";
    ASSERT_EQ(symlink(pty.slavePath().c_str(), link.c_str()), 0);
    EXPECT_EQ(configure("[COMPORTS]\nCOM1 = " + link + "\n", 1), 0);
    ASSERT_NE(port(), nullptr);
    EXPECT_EQ(port()->GetStatus(), 3);
    EXPECT_TRUE(HasEntry(ws.traceText(), "CRS232 - OpenPort success. Port Name : " + link));
}

// A COM name without a [COMPORTS] entry is the n-1th standard serial device.
TEST_F(ConfigTest, AComNameWithoutAMappingIsTheStandardDevice) {
    if (access("/dev/ttyS99", F_OK) == 0) GTEST_SKIP() << "/dev/ttyS99 exists here";
    EXPECT_EQ(configureQuietly("[RS232]\ndevicePort1 = COM100\n", 1), 0);
    ASSERT_NE(port(), nullptr);
    EXPECT_EQ(port()->PortName(), "/dev/ttyS99");
    EXPECT_EQ(port()->GetStatus(), -1);
    EXPECT_EQ(out, "illegal comport number\n");
    const std::string log = ws.traceText();
    EXPECT_TRUE(HasEntry(log, "CRS232 - OpenPort Failure. Port Name : /dev/ttyS99")) << log;
    EXPECT_TRUE(HasEntry(log, "CRS232 - OpenPort Failure. Error : 2")) << log;
}

}  // namespace
