// veska-tpe-sim: a payment terminal on a pseudo-terminal or a serial line, for developing and
// testing cash-register applications without a terminal on the desk.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/common/ExitStatus.h"
#include "tools/sim/Channel.h"
#include "tools/sim/FrameLog.h"
#include "tools/sim/Line.h"
#include "tools/sim/Scenario.h"
#include "tools/sim/TcpLine.h"
#include "tools/sim/Terminal.h"
#include "veska_version.h"

namespace {

// Exit statuses.
constexpr int kOk = common::kExitOk;
constexpr int kUnmet = common::kExitRefused;  // the register did not do what the scenario expects
constexpr int kUsage = common::kExitUsage;    // bad command line or scenario file
constexpr int kFailed = common::kExitFailed;  // the line could not be opened or went away

// Carries the stop request from the signal handler to the code that waits: the read end is polled
// together with the line, so a signal wakes a wait that has no time limit.
int g_stopPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 's';
    // Nothing else is safe in a handler; a full pipe already says "stop".
    ssize_t n = write(g_stopPipe[1], &c, 1);
    (void)n;
}

// The pipe is made before the handlers are installed, since OnSignal writes to it. Its
// non-blocking mode keeps the handler from hanging on a full pipe.
bool InstallSignals() {
    if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    // The flags stay zero, so without SA_RESTART a signal can make a blocking call return early
    // with EINTR.
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A reader of our output that goes away must not kill the terminal mid-operation.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// Holds the command line, with defaults that double as "not given": tcpListen starts at -1 because
// 0 is a valid request for a free port, and count 0 means no limit.
struct Options {
    bool pty = false;
    std::string link;
    std::string device;
    int baud = 19200;
    bool ack = false;
    bool crc = false;
    std::string scenario;
    int count = 0;
    bool quiet = false;
    bool raw = false;
    bool check = false;
    int tcpListen = -1;
    std::string tcpConnect;
    bool tcpRefuse = false;
    bool tcpStall = false;
};

// Accepts the register's connections and never answers them, until stopped.
int Stall(sim::TcpLine& line, sim::FrameLog& log) {
    while (line.awaitPeer(g_stopPipe[0])) {
        log.note("connected: " + line.peer() + "; stalling, nothing is answered");
        // The line is watched for the peer's hang-up only. Asking for POLLIN as well would wake
        // the poll at once and again and again, as the register's bytes are left unread.
        struct pollfd p[2] = {{line.fd(), POLLRDHUP, 0}, {g_stopPipe[0], POLLIN, 0}};
        // A signal interrupts the poll with an error; the next try then finds the byte its handler
        // wrote to the pipe.
        while (poll(p, 2, -1) < 0) {
        }
        // Stop is looked at first, so it wins when the register hangs up at the same moment.
        if (p[1].revents != 0) break;
        log.note("the register closed the connection");
        line.close();
    }
    return kOk;
}

// The names come in the map's order, not the file's: a.json with functions 0200 and * gives
// "a.json (* 0200)".
std::string Describe(const sim::Scenario& sc) {
    std::string names;
    for (const auto& [fct, script] : sc.functions) names += (names.empty() ? "" : " ") + fct;
    return sc.file + " (" + (names.empty() ? "no function" : names) + ")";
}

}  // namespace

// Works in a fixed order: command line, scenario, signals, line, then the dialogue. A bad option
// or scenario is thus reported before a line is opened or its path printed, and the exit status
// tells a usage error from a line that failed.
int main(int argc, char** argv) {
    Options o;
    CLI::App app{
        "A payment terminal for the VESKA cash-register library, on a pseudo-terminal or a serial "
        "line.\n"
        "It answers every function like a friendly terminal, or as a scenario file says "
        "(docs/scenario-format.md).\n"
        "The line's path (the pty's slave, or the device) is the first line on standard output, "
        "once "
        "the terminal is ready; the dialogue, one line per frame, goes to standard error.\n"
        "Exit status: 0 when stopped (SIGINT, SIGTERM, --count reached, line closed by the "
        "scenario), "
        "1 when the register did not do what the scenario expects, 2 for a bad command line or "
        "scenario file, 3 when the line could not be opened or went away.",
        "veska-tpe-sim"};
    app.set_version_flag("--version", std::string("veska-tpe-sim ") + VESKA_API_VERSION_STRING);
    auto* pty = app.add_flag("--pty", o.pty,
                             "Create a pseudo-terminal and print its slave path (the default)");
    // The link may be combined with --pty but not with a device or a TCP option, since those lines
    // have no slave path to link to.
    auto* link = app.add_option(
        "--link", o.link,
        "Also make a symbolic link to the slave path, removed on exit (implies --pty)");
    auto* device =
        app.add_option("--device", o.device, "Play the terminal on this serial device instead")
            ->excludes(pty)
            ->excludes(link);
    auto* tcpListen =
        app.add_option("--tcp-listen", o.tcpListen,
                       "Play a terminal on the network: listen on this TCP port (0: a free one) "
                       "for the register to connect (Role = client)")
            ->check(CLI::Range(0, 65535))
            ->excludes(pty)
            ->excludes(link)
            ->excludes(device);
    app.add_option("--tcp-connect", o.tcpConnect,
                   "Play a terminal on the network: connect to the register listening at "
                   "HOST:PORT (Role = server), again after each connection ends")
        ->excludes(pty)
        ->excludes(link)
        ->excludes(device)
        ->excludes(tcpListen);
    app.add_flag("--refuse", o.tcpRefuse,
                 "Network fault: hold the port but refuse every connection")
        ->needs(tcpListen);
    app.add_flag("--stall", o.tcpStall, "Network fault: accept connections and never answer")
        ->needs(tcpListen);
    app.add_option("--baud", o.baud, "Line speed of --device (raw 8N1)")
        ->needs(device)
        ->check(CLI::PositiveNumber);
    auto* ack =
        app.add_flag("--ack,!--no-ack", o.ack, "Acknowledged dialogue (AK/NK), as with ACK = 1");
    auto* crc =
        app.add_flag("--crc,!--no-crc", o.crc, "Frames carry the CRC trailer, as with CRC = 1");
    app.add_option("--scenario", o.scenario, "JSON scenario file")->check(CLI::ExistingFile);
    // The check rejects an explicit 0, so running without limit is had by leaving the option out.
    app.add_option("--count", o.count, "Exit after this many operations")
        ->check(CLI::PositiveNumber);
    app.add_flag("--quiet", o.quiet, "Show no frames");
    app.add_flag("--raw", o.raw, "Show the bytes of every frame too");
    app.add_flag("--check", o.check, "Only read the scenario file, report and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive here as exceptions, with status 0. The library's other
        // codes are all turned into kUsage.
        int status = app.exit(e);
        return status == 0 ? kOk : kUsage;
    }
    if (!o.link.empty()) o.pty = true;

    sim::Scenario scenario;
    if (!o.scenario.empty()) {
        try {
            scenario = sim::LoadScenario(o.scenario);
        } catch (const sim::ScenarioError& e) {
            std::fprintf(stderr, "veska-tpe-sim: %s\n", e.what());
            return kUsage;
        }
    }
    // Placed after loading, so a bad file has already returned kUsage, and before the signals and
    // the line, so that a check opens nothing.
    if (o.check) {
        std::printf("%s: good\n", o.scenario.empty() ? "no scenario" : Describe(scenario).c_str());
        return kOk;
    }
    // The command line wins over the file. count() is nonzero for --no-ack as well as --ack, so a
    // scenario that asks for acknowledgements still runs plain when --no-ack is given. The CRC
    // setting follows the same rule.
    if (ack->count() == 0 && scenario.ack) o.ack = *scenario.ack;
    if (crc->count() == 0 && scenario.crc) o.crc = *scenario.crc;

    // Done before the line is opened, so that a signal arriving later ends in an orderly return
    // that removes the symbolic link, instead of killing the process.
    if (!InstallSignals()) {
        std::perror("veska-tpe-sim: pipe");
        return kFailed;
    }
    std::string error;
    std::unique_ptr<sim::Line> line;
    if (o.tcpListen >= 0) {
        using Fault = sim::TcpLine::Fault;
        // With both faults requested, Refuse takes precedence over Stall, here and in the branch
        // further down.
        line = sim::TcpLine::Listen(o.tcpListen,
                                    o.tcpRefuse  ? Fault::Refuse
                                    : o.tcpStall ? Fault::Stall
                                                 : Fault::None,
                                    error);
    } else if (!o.tcpConnect.empty()) {
        std::string host;
        int port = 0;
        if (!sim::SplitEndpoint(o.tcpConnect, host, port)) {
            std::fprintf(stderr, "veska-tpe-sim: --tcp-connect takes HOST:PORT, got %s\n",
                         o.tcpConnect.c_str());
            return kUsage;
        }
        line = sim::TcpLine::Connect(host, port, error);
    } else if (!o.device.empty()) {
        line = sim::DeviceLine::Open(o.device, o.baud, error);
    } else {
        line = sim::PtyLine::Open(o.link, error);
    }
    if (!line) {
        std::fprintf(stderr, "veska-tpe-sim: %s\n", error.c_str());
        return kFailed;
    }
    // The first line says where the terminal is, and that it is ready.
    std::printf("%s\n", line->path().c_str());
    // Standard output is fully buffered when it goes to a pipe, so without the flush a program
    // waiting for the path would not see it.
    std::fflush(stdout);

    sim::FrameLog log(stderr, o.quiet, o.raw);
    // The cast gives null for a pty or a device. The two network faults are served here and
    // return, so no Terminal is built for them.
    if (auto* tcp = dynamic_cast<sim::TcpLine*>(line.get())) {
        if (o.tcpRefuse) {
            log.note("refusing every connection on " + line->path());
            // With the Refuse fault this returns only once the wait is over, never with a
            // connection, so the result needs no test.
            tcp->awaitPeer(g_stopPipe[0]);
            return kOk;
        }
        if (o.tcpStall) return Stall(*tcp, log);
    }
    std::string banner = "terminal on " + line->path();
    if (!o.link.empty()) banner += " (link " + o.link + ")";
    banner += std::string(o.ack ? ", acknowledged dialogue" : ", plain dialogue") +
              (o.crc ? ", CRC trailer" : ", no CRC trailer");
    if (!o.scenario.empty()) banner += ", scenario " + Describe(scenario);
    log.note(banner);

    // The --baud value counts only with --device; a pty or TCP line is given 115200. The channel
    // works on *line, which therefore has to live until run has returned.
    sim::Channel channel(*line, log, o.crc, o.device.empty() ? 115200 : o.baud, g_stopPipe[0]);
    sim::Terminal terminal(channel, scenario, o.ack);
    sim::Terminal::End end = terminal.run(o.count);
    log.note(std::to_string(terminal.operations()) + " operation(s)");
    // The channel and terminal objects still exist but their line does not, so from here on the
    // terminal is asked for its failure count and nothing that touches the line.
    line.reset();  // the link goes with the line

    // A lost line outranks unmet expectations: with both, the status is kFailed. A stop, a reached
    // count or a close by the scenario gives kOk unless failures were counted.
    if (end == sim::Terminal::End::Gone) {
        log.warn("the line is gone");
        return kFailed;
    }
    if (terminal.failures() > 0) {
        log.warn(std::to_string(terminal.failures()) + " expectation(s) of the scenario not met");
        return kUnmet;
    }
    return kOk;
}
