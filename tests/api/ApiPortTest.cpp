// The serial port of the API objects: closed by ClosePort and by destruction, and handed from
// one object to the next when a second object is made for the same line.
#include <gtest/gtest.h>

#include <string>

#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using peer::TerminalPeer;
using testing_support::EntriesStartingWith;
using VESKA_ECR_INTERFACE::API_Interface;
using VESKA_ECR_INTERFACE::delAPI;
using VESKA_ECR_INTERFACE::newAPI;
using VESKA_ECR_INTERFACE::VESKAAPI;

namespace {

std::string closeLine(const std::string& path) {
    return "CRS232::CRS232 - ClosePort success. Port Name : " + path;
}

TEST(ApiPort, ClosePortAndDestructionReleaseTheLine) {
    testing_support::Workspace ws;
    peer::Pty pty;
    ASSERT_TRUE(pty.ok());
    ws.configureLine(pty.slavePath());
    for (bool byClosePort : {true, false}) {
        SCOPED_TRACE(byClosePort ? "ClosePort" : "delAPI");
        ws.removeTrace();
        auto* api = new VESKAAPI(1);
        ASSERT_EQ(g_postProcess->Port()->GetStatus(), 3);
        if (byClosePort) {
            api->ClosePort();
            EXPECT_EQ(g_postProcess->Port()->GetStatus(), 3);
        }
        delAPI(api);
        EXPECT_EQ(EntriesStartingWith(ws.traceText(), "CRS232::CRS232 - ClosePort"),
                  std::vector<std::string>{closeLine(pty.slavePath())});
        // The device is free for the next user.
        CRS232 next("COM1", 19200, pty.slavePath());
        EXPECT_EQ(next.GetOpenResult(), 0);
    }
}

// A second object for the same line shares it: the line is configured again (the earlier port
// closed and released before the new one opens), and stays open while either object lives.
TEST(ApiPort, ASecondObjectForTheSameLineWorks) {
    testing_support::Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    API_Interface* first = newAPI(1);
    ASSERT_EQ(g_postProcess->Port()->GetStatus(), 3);
    API_Interface* second = newAPI(1);
    CRS232* secondPort = g_postProcess->Port();
    EXPECT_EQ(secondPort->GetOpenResult(), 0);
    EXPECT_EQ(secondPort->GetStatus(), 3);
    EXPECT_EQ(EntriesStartingWith(ws.traceText(), "CRS232::CRS232 - ClosePort").size(), 1u);

    // Either object works; deleting one leaves the line to the other, the last one closes it.
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.start();
    std::string dc2, dc3;
    second->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, TerminalPeer::result("0000"));
    delAPI(first);
    EXPECT_EQ(EntriesStartingWith(ws.traceText(), "CRS232::CRS232 - ClosePort").size(), 1u);
    dc2 = dc3 = "";
    second->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    delAPI(second);
    EXPECT_EQ(EntriesStartingWith(ws.traceText(), "CRS232::CRS232 - ClosePort").size(), 2u);
}

}  // namespace
