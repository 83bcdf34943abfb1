// A serial port on a real pseudo-terminal: the port opens the slave, the test plays the
// terminal on the master. Trace files land in the workspace's Log/.
#ifndef VESKA_TESTS_LINK_SERIALFIXTURE_H
#define VESKA_TESTS_LINK_SERIALFIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/CRS232.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/Pty.h"
#include "tracing/CTracing.h"

namespace serial_test {

using Clock = std::chrono::steady_clock;

inline long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A header of the given type and length field.
inline std::string Header(const std::string& type, const std::string& length) {
    return "DLEDLEDLEDLEDLE" + type + length;
}

class SerialTest : public ::testing::Test {
  protected:
    // Opening installs a fresh tracer: the mode is set afterwards. 255 shows every line of the
    // port, with its prefix.
    void open(int baud = 115200, short crc = 0, short mode = 255) {
        ASSERT_TRUE(pty.ok());
        port = std::make_unique<CRS232>("COM1", baud, pty.slavePath());
        ASSERT_EQ(port->GetOpenResult(), 0);
        port->crcFlag = crc;
        g_tracer->SetTraceMode(mode);
    }
    void send(const std::string& bytes) { ASSERT_TRUE(peer::WriteAll(pty.master(), bytes)); }
    std::string log() const { return ws.traceText(); }
    std::vector<std::string> entries() const { return testing_support::TraceEntries(log()); }
    std::vector<std::string> entriesStartingWith(const std::string& head) const {
        return testing_support::EntriesStartingWith(log(), head);
    }
    // Waits until the trace file holds text; false after timeoutMs.
    bool waitForTrace(const std::string& text, int timeoutMs = 3000) const {
        auto start = Clock::now();
        while (log().find(text) == std::string::npos) {
            if (MsSince(start) > timeoutMs) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    testing_support::Workspace ws;
    peer::Pty pty;
    std::unique_ptr<CRS232> port;
};

}  // namespace serial_test

#endif
