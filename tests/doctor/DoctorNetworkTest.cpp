// veska-ecr doctor on a till whose terminal is on the network: each case is well but for one
// fault, and the doctor names it with its mend; with --probe it runs the echo test over TCP and
// reads the terminal's dialogue off the connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/LineKinds.h"
#include "tests/support/Workspace.h"
#include "tests/tools/ToolProcess.h"
#include "tools/peer/TcpEnd.h"

namespace {

using testing_support::Workspace;
using tools_test::RunTool;

std::string Ini(const std::string& network) {
    return "[TIMEOUTS]\nOPRTIMEOUT = 1\n[NETWORK]\nSupport = TCP\n" + network +
           "[PARAM]\nTRCMODE = 1\n[RS232]\ndevicePort1 = COM1\n[COMPORTS]\nCOM1 = /dev/null\n";
}

TEST(DoctorNetwork, EachFaultIsNamedWithItsMend) {
    const int closed = peer::TcpEnd::FreePort();
    peer::TcpEnd busy(peer::TcpEnd::Role::Listen, "127.0.0.1");
    struct Row {
        const char* what;
        std::string network;
        int status;
        std::string said;
    };
    const Row rows[] = {
        {"refused", "Host = 127.0.0.1\nPort = " + std::to_string(closed) + "\nConnectTimeout = 1\n",
         1, "127.0.0.1:" + std::to_string(closed) + " refused the connection"},
        {"unknown name", "Host = no-such-terminal.invalid\nPort = 8888\n", 1, "does not resolve"},
        {"no host", "Port = 8888\n", 1, "NETWORK:Host is not set"},
        {"no port", "Host = 127.0.0.1\n", 1, "NETWORK:Port is not set"},
        {"bad role", "Role = master\nHost = 127.0.0.1\nPort = 8888\n", 1,
         "is neither client nor server"},
        {"connects", "Host = 127.0.0.1\nPort = " + std::to_string(busy.port()) + "\n", 0,
         "connected to 127.0.0.1:" + std::to_string(busy.port())},
        {"server, free port",
         "Role = server\nListen = 127.0.0.1\nPort = " + std::to_string(closed) + "\n", 0,
         "the till can listen on 127.0.0.1:" + std::to_string(closed)},
        {"server, port taken",
         "Role = server\nListen = 127.0.0.1\nPort = " + std::to_string(busy.port()) + "\n", 1,
         "is taken on 127.0.0.1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Workspace ws;
        ws.writeConfig(Ini(r.network));
        auto run = RunTool(VESKA_ECR, {"doctor", "--dir", ws.dir()});
        EXPECT_EQ(run.status, r.status) << run.out << run.err;
        EXPECT_NE(run.out.find(r.said), std::string::npos) << run.out;
        if (r.status != 0) {
            EXPECT_NE(run.out.find("how to mend: "), std::string::npos) << run.out;
        }
    }
}

// The doctor reads the kinds of line from the library's table: the kind the file names is said
// with the keys it reads, and a kind the table does not have is refused with the table's names.
TEST(DoctorNetwork, TheConnectionModeIsSaidFromTheTableOfLineKinds) {
    for (const config::LineKind& kind : config::kLineKinds) {
        SCOPED_TRACE(kind.support);
        Workspace ws;
        ws.writeConfig("[NETWORK]\nSupport = " + std::string(kind.support) +
                       "\nHost = 127.0.0.1\nPort = 1\n[RS232]\ndevicePort1 = COM1\n[COMPORTS]\n"
                       "COM1 = /dev/null\n");
        auto run = RunTool(VESKA_ECR, {"doctor", "--dir", ws.dir()});
        const size_t said = run.out.find(std::string("a ") + kind.what + ": " + kind.built);
        ASSERT_NE(said, std::string::npos) << run.out;
        const std::string line = run.out.substr(said, run.out.find('\n', said) - said);
        for (const config::LineKind& other : config::kLineKinds)
            for (size_t k = 0; k < other.keyCount; ++k)
                EXPECT_EQ(line.find(other.keys[k]->lookup) != std::string::npos, &other == &kind)
                    << other.keys[k]->lookup << " in " << line;
    }
    Workspace ws;
    ws.writeConfig("[NETWORK]\nSupport = X25\n");
    auto run = RunTool(VESKA_ECR, {"doctor", "--dir", ws.dir()});
    std::string names;
    for (size_t i = 0; i < config::kLineKindCount; ++i)
        names += (i == 0                            ? ""
                  : i + 1 == config::kLineKindCount ? " and "
                                                    : ", ") +
                 std::string(config::kLineKinds[i].support);
    EXPECT_NE(run.out.find("is not supported: the modes are " + names), std::string::npos)
        << run.out;
}

TEST(DoctorNetwork, ProbeRunsTheEchoTestOverTcp) {
    Workspace ws;
    tools_test::Simulator sim({"--tcp-listen", "0"});
    ASSERT_FALSE(sim.path().empty()) << sim.log();
    const std::string port = sim.path().substr(sim.path().rfind(':') + 1);
    ws.writeConfig(Ini("Host = 127.0.0.1\nPort = " + port + "\n"));
    auto run = RunTool(VESKA_ECR, {"doctor", "--dir", ws.dir(), "--probe"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("the terminal answered the echo test"), std::string::npos) << run.out;
    sim.stop();
}

// Over the network too, the probe reads the terminal's own dialogue off the connection: the
// library's echo test passes in the plain dialogue against an acknowledging terminal.
TEST(DoctorNetwork, ProbeNamesTheTerminalsDialogueOverTcp) {
    Workspace ws;
    tools_test::Simulator sim({"--tcp-listen", "0", "--ack"});
    ASSERT_FALSE(sim.path().empty()) << sim.log();
    const std::string port = sim.path().substr(sim.path().rfind(':') + 1);
    ws.writeConfig(Ini("Host = 127.0.0.1\nPort = " + port + "\n"));
    auto run = RunTool(VESKA_ECR, {"doctor", "--dir", ws.dir(), "--probe"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("[FAIL] the terminal answers in the acknowledged dialogue without the "
                           "CRC trailer (ACK = 1, CRC = 0), not in the plain dialogue"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("/Config/ECREFTApi.ini, write ACK = 1 (or set the terminal"),
              std::string::npos)
        << run.out;
    sim.stop();
}

}  // namespace
