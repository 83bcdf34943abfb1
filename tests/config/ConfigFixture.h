// Configuration of the one message-layer object from a real Config/ECREFTApi.ini in a
// temporary working directory, with a pty to stand for the serial device.
#ifndef VESKA_TESTS_CONFIG_CONFIGFIXTURE_H
#define VESKA_TESTS_CONFIG_CONFIGFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/Pty.h"

namespace config_test {

// The port number that names no device: its port name is "RS232", which opens nothing.
constexpr unsigned short kNoDevice = 4;

class ConfigTest : public ::testing::Test {
  protected:
    int configure(const std::string& text, unsigned short portNumber = kNoDevice) {
        ws.writeConfig(text);
        return g_postProcess->configureECRAPI(portNumber);
    }
    // Runs the configuration with both console streams captured.
    int configureQuietly(const std::string& text, unsigned short portNumber = kNoDevice) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = configure(text, portNumber);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return result;
    }
    CRS232* port() const { return g_postProcess->Port(); }
    std::vector<std::string> entries() const {
        return testing_support::TraceEntries(ws.traceText());
    }
    // The [COMPORTS] line that maps COM1 to the pty.
    std::string com1() const { return "[COMPORTS]\nCOM1 = " + pty.slavePath() + "\n"; }

    testing_support::Workspace ws;
    peer::Pty pty;
    std::string out, err;
};

}  // namespace config_test

#endif
