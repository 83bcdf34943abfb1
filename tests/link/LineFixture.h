// A frame exchanger on a real pseudo-terminal: the library's port opens the slave as COM1, the
// test plays the terminal on the master. Trace files land in the workspace's Log/.
#ifndef VESKA_TESTS_LINK_LINEFIXTURE_H
#define VESKA_TESTS_LINK_LINEFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/Pty.h"
#include "tracing/CTracing.h"

class LineFixture {
  protected:
    // Opening the port installs a fresh tracer, so the trace mode is set afterwards.
    void openLine(short crcFlag, short traceMode) {
        ASSERT_TRUE(pty.ok());
        port = std::make_unique<CRS232>("COM1", 115200, pty.slavePath());
        ASSERT_EQ(port->GetOpenResult(), 0);
        port->crcFlag = crcFlag;
        pre.port = port.get();
        g_tracer->SetTraceMode(traceMode);
    }
    std::string traceText() const { return ws.traceText(); }

    testing_support::Workspace ws;
    peer::Pty pty;
    std::unique_ptr<CRS232> port;
    CPreProcess pre;
};

#endif
