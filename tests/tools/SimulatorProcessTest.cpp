// The simulator as a program: its link, its ending, its frame log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "link/FrameFormat.h"
#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "tests/tools/ToolProcess.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/Pty.h"

namespace {

using tools_test::RunResult;
using tools_test::RunTool;
using tools_test::Simulator;
using tools_test::WriteScenario;

std::string LinkTarget(const std::string& link) {
    char target[PATH_MAX];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n < 0 ? "" : std::string(target, static_cast<size_t>(n));
}

TEST(SimulatorProcess, LinkLastsAsLongAsTheSimulator) {
    for (int sig : {SIGTERM, SIGINT}) {
        testing_support::Workspace ws;
        const std::string link = ws.dir() + "/tpe";
        Simulator sim({"--pty", "--link", link});
        ASSERT_FALSE(sim.path().empty());
        EXPECT_EQ(LinkTarget(link), sim.path());
        EXPECT_EQ(sim.stop(sig), 0) << sig;
        struct stat st {};
        EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind after signal " << sig;
    }
}

TEST(SimulatorProcess, StaleLinkIsReplacedButAFileIsNot) {
    testing_support::Workspace ws;
    ASSERT_EQ(symlink("/dev/pts/nonexistent", "stale"), 0);
    Simulator sim({"--link", "stale"});
    EXPECT_EQ(LinkTarget("stale"), sim.path());
    sim.stop();

    testing_support::WriteFile("plain-file", "x");
    RunResult r = RunTool(VESKA_TPE_SIM, {"--link", "plain-file"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("not a symbolic link"), std::string::npos) << r.err;
}

// The count of operations ends the simulator by itself, and the log holds one line per frame.
TEST(SimulatorProcess, CountEndsItAndEveryFrameIsLogged) {
    testing_support::Workspace ws;
    Simulator sim({"--pty", "--count", "1", "--raw"});
    ASSERT_FALSE(sim.path().empty());
    ws.writeConfig(tools_test::LineConfig(sim.path()));
    RunResult r = RunTool(VESKA_ECR, {"--dir", ws.dir(), "echotest", "--item", "0004=7"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(sim.wait(5000), 0);
    const std::string log = sim.log();
    EXPECT_NE(log.find(" ECR>TPE IX FFF F00F  0004=\"7\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" TPE>ECR IX FFF F00F  000B=\"0000\""), std::string::npos) << log;
    EXPECT_NE(log.find("raw \"DLEDLEDLEDLEDLEIX0037FFFF00F000400017\""), std::string::npos) << log;
}

TEST(SimulatorProcess, QuietShowsNoFrames) {
    testing_support::Workspace ws;
    Simulator sim({"--pty", "--count", "1", "--quiet"});
    ws.writeConfig(tools_test::LineConfig(sim.path()));
    EXPECT_EQ(RunTool(VESKA_ECR, {"--dir", ws.dir(), "echotest"}).status, 0);
    EXPECT_EQ(sim.wait(5000), 0);
    EXPECT_EQ(sim.log().find("ECR>TPE"), std::string::npos) << sim.log();
}

TEST(SimulatorProcess, DialogueMismatchIsPointedOut) {
    testing_support::Workspace ws;
    Simulator sim({"--pty", "--count", "1"});
    ws.writeConfig(tools_test::LineConfig(sim.path(), true));
    RunTool(VESKA_ECR, {"--dir", ws.dir(), "echotest"});
    EXPECT_TRUE(sim.awaitLog("start this simulator with --ack")) << sim.log();
}

// On a device the simulator is the same terminal: here the device is a pty's slave, and this
// test plays the register on its master.
TEST(SimulatorProcess, PlaysTheTerminalOnADevice) {
    testing_support::Workspace ws;
    peer::Pty line;
    ASSERT_TRUE(line.ok());
    Simulator sim({"--device", line.slavePath(), "--baud", "19200", "--count", "1", "--crc"});
    ASSERT_EQ(sim.path(), line.slavePath()) << sim.log();
    ASSERT_TRUE(peer::WriteAll(line.master(), frame::Build("IX", "FFFF00F", true)));
    peer::Frame answer;
    ASSERT_TRUE(peer::ReadFrame(line.master(), answer, 3000, true)) << sim.log();
    EXPECT_EQ(answer.type, "IX");
    EXPECT_TRUE(answer.trailerOk);
    EXPECT_EQ(answer.data.compare(0, 19, "FFFF00F000B00040000"), 0) << answer.data;
    EXPECT_EQ(sim.wait(3000), 0) << sim.log();
}

TEST(SimulatorProcess, BadCommandLinesAreRefused) {
    EXPECT_EQ(RunTool(VESKA_TPE_SIM, {"--pty", "--device", "/dev/null"}).status, 2);
    EXPECT_EQ(RunTool(VESKA_TPE_SIM, {"--count", "0"}).status, 2);
    EXPECT_EQ(RunTool(VESKA_TPE_SIM, {"--baud", "9600"}).status, 2);
    EXPECT_EQ(RunTool(VESKA_TPE_SIM, {"--help"}).status, 0);
    RunResult device = RunTool(VESKA_TPE_SIM, {"--device", "/nonexistent/ttyUSB9"});
    EXPECT_EQ(device.status, 3);
    EXPECT_NE(device.err.find("/nonexistent/ttyUSB9"), std::string::npos);
}

// Whether the pty is still held exclusively, as seen from a new descriptor (root opens it all
// the same; anyone else would be refused outright).
bool Exclusive(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return true;
    int exclusive = 0;
    ioctl(fd, TIOCGEXCL, &exclusive);
    close(fd);
    return exclusive != 0;
}

// The simulator keeps the pty open between two registers: each must leave it free for the next.
TEST(SimulatorProcess, RegistersLeaveTheLineFreeEvenWhenInterrupted) {
    testing_support::Workspace ws;
    const std::string slow = WriteScenario(
        "slow.json",
        R"({"functions": {"F003": {"steps": [{"delay_ms": 5000}, {"final": "default"}]}}})");
    Simulator sim({"--pty", "--scenario", slow});
    ASSERT_FALSE(sim.path().empty());
    testing_support::IniOptions ini;
    ini.device = sim.path();
    ini.trnsTimeout = 10;
    ws.writeConfig(testing_support::IniText(ini));

    EXPECT_EQ(RunTool(VESKA_ECR, {"--dir", ws.dir(), "echotest"}).status, 0);
    EXPECT_FALSE(Exclusive(sim.path()));

    pid_t paying = tools_test::Start(VESKA_ECR, {"--dir", ws.dir(), "payment"});
    ASSERT_TRUE(sim.awaitLog("ECR>TPE IX FFF F003")) << sim.log();
    // The first Ctrl-C sends the abort request; the second quits.
    kill(paying, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(paying, SIGINT);
    EXPECT_EQ(tools_test::Finish(paying, 3000), -1);  // ended by the signal
    EXPECT_FALSE(Exclusive(sim.path()));
}

}  // namespace
