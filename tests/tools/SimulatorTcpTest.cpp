// The simulator as a terminal on the network: both roles, a scenario's close and reset steps,
// and the network faults it plays on the command line (refuse, stall), seen by the library.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/network/NetworkConfig.h"
#include "tests/support/Workspace.h"
#include "tests/tools/ToolProcess.h"
#include "tools/peer/TcpEnd.h"
#include "veska_api.h"

namespace {

using tools_test::Simulator;
using tools_test::WriteScenario;
using VESKA_ECR_INTERFACE::VESKAAPI;

using Clock = std::chrono::steady_clock;

std::string Code(const std::string& resultItem) {
    return resultItem.size() >= 12 ? resultItem.substr(8, 4) : resultItem;
}

// The port the simulator listens on, from the first line it prints ("0.0.0.0:PORT").
int PortOf(const Simulator& sim) {
    size_t colon = sim.path().rfind(':');
    return colon == std::string::npos ? 0 : std::stoi(sim.path().substr(colon + 1));
}

std::string Config(int port, bool server, bool ack) {
    network::TcpConfig c;
    c.server = server;
    c.port = port;
    c.ack = ack ? 1 : 0;
    c.responseTimeoutS = 1;
    c.ackTimeoutS = 1;
    return network::TcpIni(c);
}

TEST(SimulatorTcp, PlaysTheTerminalInBothRoles) {
    for (bool server : {false, true}) {
        for (bool ack : {false, true}) {
            SCOPED_TRACE(std::string(server ? "server" : "client") + (ack ? " ack" : " plain"));
            testing_support::Workspace ws;
            const int port = server ? peer::TcpEnd::FreePort() : 0;
            std::vector<std::string> args = {"--count", "2"};
            if (server) {
                args.insert(args.end(), {"--tcp-connect", "127.0.0.1:" + std::to_string(port)});
            } else {
                args.insert(args.end(), {"--tcp-listen", "0"});
            }
            if (ack) args.push_back("--ack");
            Simulator sim(args);
            ASSERT_FALSE(sim.path().empty()) << sim.log();
            ws.writeConfig(Config(server ? port : PortOf(sim), server, ack));
            VESKAAPI api(1);
            std::string result, response;
            api.Payment("000400041250", &result, &response);
            EXPECT_EQ(Code(result), "0000") << sim.log();
            api.EchoTest("", &result, &response);
            EXPECT_EQ(Code(result), "0000") << sim.log();
            EXPECT_EQ(sim.wait(5000), 0) << sim.log();
            EXPECT_NE(sim.log().find("connected: "), std::string::npos) << sim.log();
        }
    }
}

// A connection closed or reset at a step ends that operation at once; the simulator stays for
// the register's next connection.
TEST(SimulatorTcp, CloseAndResetStepsEndTheOperationAndTheNextReconnects) {
    for (const char* step : {"close", "reset"}) {
        SCOPED_TRACE(step);
        testing_support::Workspace ws;
        const std::string scenario = WriteScenario(
            "drop.json",
            std::string(R"({"functions": {"F003": {"steps": [{"display": "Carte"}, {")") + step +
                R"(": true}]}}})");
        Simulator sim({"--tcp-listen", "0", "--scenario", scenario});
        ASSERT_FALSE(sim.path().empty()) << sim.log();
        ws.writeConfig(Config(PortOf(sim), false, false));
        VESKAAPI api(1);
        std::string result, response;
        const auto start = Clock::now();
        api.Payment("000400041250", &result, &response);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(Code(result), "1068") << sim.log();
        EXPECT_LT(tookMs, 1000) << "a drop must not wait out the response time-out";
        api.EchoTest("", &result, &response);
        EXPECT_EQ(Code(result), "0000") << sim.log();
        EXPECT_TRUE(sim.awaitLog(std::string(step) == "close" ? "closing the connection"
                                                              : "resetting the connection"))
            << sim.log();
        EXPECT_EQ(sim.stop(), 0);
    }
}

TEST(SimulatorTcp, RefusedAndStalledConnections) {
    struct Row {
        const char* flag;
        const char* code;
        int minMs;
    };
    for (const Row& r : {Row{"--refuse", "1068", 0}, Row{"--stall", "106B", 1000}}) {
        SCOPED_TRACE(r.flag);
        testing_support::Workspace ws;
        Simulator sim({"--tcp-listen", "0", r.flag});
        ASSERT_FALSE(sim.path().empty()) << sim.log();
        ws.writeConfig(Config(PortOf(sim), false, false));
        VESKAAPI api(1);
        std::string result, response;
        const auto start = Clock::now();
        api.EchoTest("", &result, &response);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(Code(result), r.code) << sim.log();
        // The library's tick counter starts after the request went out and counts whole
        // milliseconds: a millisecond or two less than the time-out is the same wait.
        EXPECT_GE(tookMs, r.minMs - 2);
        EXPECT_LT(tookMs, r.minMs + 2000);
        EXPECT_EQ(sim.stop(), 0);
    }
}

}  // namespace
