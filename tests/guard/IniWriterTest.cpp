// The tests' INI writer: port 1 leads to the line the test made, or the writer refuses.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "tools/peer/Pty.h"

using testing_support::IniOptions;
using testing_support::IniText;

namespace {

TEST(IniWriter, PortOneOpensTheTestsPty) {
    testing_support::Workspace ws;
    peer::Pty pty;
    ASSERT_TRUE(pty.ok());
    IniOptions ini;
    ini.device = pty.slavePath();
    ini.ack = 1;
    ini.oprTimeout = 3;
    ini.extra = "[TIMEOUTS]\nTRNSTIMEOUT = 4";  // no final line break
    ws.writeConfig(IniText(ini));
    ASSERT_EQ(g_postProcess->configureECRAPI(1), 0);
    ASSERT_NE(g_postProcess->Port(), nullptr);
    EXPECT_EQ(g_postProcess->Port()->PortName(), pty.slavePath());
    EXPECT_EQ(g_postProcess->Port()->GetStatus(), 3);
    EXPECT_EQ(g_postProcess->Port()->ackFlag, 1);
    EXPECT_EQ(g_postProcess->oprTimeout, 3000);
    EXPECT_EQ(g_postProcess->trnsTimeout, 4000);
}

// Each of these would have sent port 1 to /dev/ttyS0 or to a device of the machine.
TEST(IniWriter, RefusesWhatWouldLeadElsewhere) {
    const struct {
        const char* name;
        std::string device;
        std::string extra;
    } cases[] = {
        {"no device (a pty that failed to open)", "", ""},
        {"the controlling terminal", "/dev/tty", ""},
        {"a continued last line swallows the mapping", "/missing/line", "BAUDRATE = 9600\\\\\\\n"},
        {"another port name", "/missing/line", "[RS232]\ndevicePort1 = COM2\n"},
        {"a line too long for the reader", "/missing/line", std::string(2000, 'x') + "\n"},
        {"a comment in the device", "/missing/line ; x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniOptions ini;
        ini.device = c.device;
        ini.extra = c.extra;
        EXPECT_THROW(IniText(ini), std::logic_error);
    }
}

// An earlier mapping of COM1 in the extra lines gives way to the writer's.
TEST(IniWriter, ItsMappingComesLast) {
    IniOptions ini;
    ini.device = "/missing/line";
    ini.extra = "[COMPORTS]\nCOM1 = /dev/ttyS0\n";
    const std::string text = IniText(ini);
    EXPECT_EQ(text.substr(text.rfind("[COMPORTS]")), "[COMPORTS]\nCOM1 = /missing/line\n");
}

}  // namespace
