// The same day's dialogue over the serial line (a pty) and over TCP loopback, in both roles,
// both dialogues, with and without the CRC trailer: the till reports the same results, calls
// the host the same way, and writes the same bytes on the line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/dialogue/HostCallbacks.h"
#include "tests/network/NetworkConfig.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using peer::TcpEnd;
using peer::TerminalPeer;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

// Pty is the reference the two others are compared with, so it is not among the generated cases.
enum class Transport { Pty, TcpClient, TcpServer };

struct Case {
    Transport transport;
    bool ack;
    bool crc;
};

// Items are a four-digit tag, a four-digit length and the value: 0014, 0003, 123.
const std::string kApprovedWithData = TerminalPeer::result("0000") + "00140003123";

// What one run of the day gave.
struct Day {
    std::vector<std::string> wire;  // what the terminal read, byte for byte
    std::vector<std::string> outputs;
    std::vector<std::string> calls;
    std::string verdict;
};

// Queued before the terminal starts, in the order runDay calls the API: the payment with its three
// callbacks, then the echo. A change in one needs the same change in the other.
void script(TerminalPeer& term) {
    term.serve("F003", {{"F005", "00120005Carte"}, {"F016", ""}, {"F006", "00130006Ticket"}},
               kApprovedWithData);
    term.serve("F00F", {}, TerminalPeer::result("0000"));
}

Day runDay(const Case& c) {
    Workspace ws;
    std::unique_ptr<TerminalPeer> term;
    // The acknowledgement and CRC settings go both to the terminal and to the till's
    // configuration; the two must agree.
    if (c.transport == Transport::Pty) {
        term = std::make_unique<TerminalPeer>(c.ack, c.crc);
        ws.configureLine(term->path(), c.ack ? 1 : 0, c.crc ? 1 : 0);
    } else {
        network::TcpConfig cfg;
        cfg.ack = c.ack ? 1 : 0;
        cfg.crc = c.crc ? 1 : 0;
        std::unique_ptr<TcpEnd> end;
        // As server the till needs its port before anything listens, so a free one is picked. As
        // client it needs the terminal's port, so the terminal listens first and the configuration
        // copies its port.
        if (c.transport == Transport::TcpServer) {
            cfg.server = true;
            cfg.port = TcpEnd::FreePort();
            end = std::make_unique<TcpEnd>(TcpEnd::Role::Connect, "127.0.0.1", cfg.port);
        } else {
            end = std::make_unique<TcpEnd>(TcpEnd::Role::Listen);
            cfg.port = end->port();
        }
        ws.writeConfig(network::TcpIni(cfg));
        term = std::make_unique<TerminalPeer>(c.ack, c.crc, std::move(end));
    }
    script(*term);
    // The record of host calls is shared, and each test runs two days: without the reset the
    // second would also hold the calls of the first.
    dialogue::ResetHost();
    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    EXPECT_EQ(api->getAPIStatus(), 0);
    term->start();
    // Both callbacks must be registered before the payment, during which the terminal asks for a
    // display and a print.
    api->setDisplayFunction(dialogue::OnDisplay);
    api->setPrintFunction(dialogue::OnPrint);
    Day day;
    std::string dc2 = "old", dc3 = "old";
    api->Payment("00040004 100", &dc2, &dc3);
    day.outputs = {dc2, dc3};
    api->EchoTest("", &dc2, &dc3);
    day.outputs.push_back(dc2);
    day.outputs.push_back(dc3);
    day.verdict = term->finish();
    day.wire = term->received();
    day.calls = dialogue::host().calls;
    VESKA_ECR_INTERFACE::delAPI(api);
    return day;
}

class TransportTable : public ::testing::TestWithParam<Case> {};

TEST_P(TransportTable, SameResultsAndSameBytesAsTheSerialLine) {
    const Case c = GetParam();
    const Day serial = runDay({Transport::Pty, c.ack, c.crc});
    // The serial run is first held to literal values, so two transports that are wrong in the same
    // way cannot pass by being equal.
    ASSERT_EQ(serial.verdict, "");
    ASSERT_EQ(serial.outputs,
              (std::vector<std::string>{"000800040000", kApprovedWithData, "000800040000",
                                        TerminalPeer::result("0000")}));
    // The script has three callbacks but only two reach these functions: F016 leaves no entry.
    ASSERT_EQ(serial.calls,
              (std::vector<std::string>{"display:00120005Carte", "print:00130006Ticket"}));

    const Day day = runDay(c);
    EXPECT_EQ(day.verdict, "");
    EXPECT_EQ(day.outputs, serial.outputs);
    EXPECT_EQ(day.calls, serial.calls);
    EXPECT_EQ(day.wire, serial.wire);
    // Two operations, each at least its request and the three answers of the first.
    EXPECT_GE(day.wire.size(), c.ack ? 10u : 5u);
}

// Two roles, with and without acknowledgement, with and without CRC: 2 x 2 x 2 = 8 cases.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (Transport t : {Transport::TcpClient, Transport::TcpServer})
        for (bool ack : {false, true})
            for (bool crc : {false, true}) cases.push_back({t, ack, crc});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Network, TransportTable, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             // Test names must be unique and hold no spaces: server role with
                             // acknowledgement and no CRC gives Server_Acknowledged_NoCrc.
                             const Case& c = test.param;
                             return std::string(c.transport == Transport::TcpServer ? "Server"
                                                                                    : "Client") +
                                    (c.ack ? "_Acknowledged" : "_Plain") +
                                    (c.crc ? "_Crc" : "_NoCrc");
                         });

}  // namespace
