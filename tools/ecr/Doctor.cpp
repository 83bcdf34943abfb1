/*
 * Registers the doctor subcommand and runs its checks once the command line is parsed. runDoctor
 * enters the working directory, loads the configuration, checks the connection mode and then the
 * serial line or the network, passing one Report through the steps to gather failures and
 * warnings. The trace, journal and lock directory checks run whatever the configuration showed,
 * while the echo test needs a line that passed, described to it by probeTarget. The status
 * runDoctor returns ends the process.
 */
#include "tools/ecr/Doctor.h"

#include <limits.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "platform/BaudRates.h"
#include "tools/ecr/doctor/Config.h"
#include "tools/ecr/doctor/ConfigFile.h"
#include "tools/ecr/doctor/ConnectionMode.h"
#include "tools/ecr/doctor/Files.h"
#include "tools/ecr/doctor/Journal.h"
#include "tools/ecr/doctor/LockDirectory.h"
#include "tools/ecr/doctor/Network.h"
#include "tools/ecr/doctor/Port.h"
#include "tools/ecr/doctor/Probe.h"
#include "tools/ecr/doctor/Report.h"
#include "tools/ecr/doctor/Text.h"
#include "tools/ecr/doctor/TraceDirectory.h"

namespace {

using namespace doctor;

struct Options {
    std::string dir = ".";
    int port = 1;
    bool probe = false;
};

// The line as the library will open it, and the setting it will speak in.
ProbeTarget probeTarget(const Config& c, int port, const std::string& device) {
    ProbeTarget t;
    t.port = port;
    t.network = isNetwork(c);
    // Narrowed to a 16-bit short before the test: 1 and -1 count as on, but 65536 becomes 0 and
    // counts as off.
    t.configured.ack = static_cast<short>(c.integer(config::kAck)) != 0;
    t.configured.crc = static_cast<short>(c.integer(config::kCrc)) != 0;
    t.ackSeconds = c.integer(config::kAckTimeout);
    t.oprSeconds = c.integer(config::kOprTimeout);
    if (!t.network) {
        const int rate = c.integer(config::kBaudRate);
        // A rate outside the platform's list is replaced by the default rate, not reported here.
        t.settings.rate = platform::IsListedRate(rate) ? rate : platform::kDefaultRate;
        t.endpoint = platform::DevicePath{device};
        t.reachable = true;
        return t;
    }
    const std::string role = lower(c.text(config::kRole.lookup, config::kRole.fallbackText));
    // Any role but "client", in whatever letter case, leaves here without an endpoint and without
    // reachable being set.
    if (role != "client") return t;
    platform::TcpEndpoint tcp;
    tcp.host = c.text(config::kHost.lookup, config::kHost.fallbackText);
    tcp.port = c.integer(config::kNetworkPort);
    // A negative timeout is raised to 0.
    tcp.timeoutMs = std::max(config::SecondsToMs(c.integer(config::kConnectTimeout)), 0);
    t.endpoint = tcp;
    t.reachable = true;
    return t;
}

int runDoctor(const Options& opt) {
    Report report;
    if (chdir(opt.dir.c_str()) != 0) {
        report.fail("cannot enter " + opt.dir + ": " + std::strerror(errno),
                    "give --dir the till's working directory, the one that holds Config/ and Log/");
        return 1;
    }
    char cwdBuf[PATH_MAX] = {};
    // Read after chdir, so a relative --dir is shown and passed on as a full path; if getcwd
    // fails, the text of --dir stands in.
    const std::string cwd = getcwd(cwdBuf, sizeof cwdBuf) != nullptr ? cwdBuf : opt.dir;
    std::cout << "veska-ecr doctor: port " << opt.port << " in " << cwd << ", as user " << me()
              << "\n";

    // Stays false when the configuration does not load or its connection mode is refused, which
    // also keeps the echo test from running.
    bool lineReady = false;
    std::unique_ptr<Config> config = loadConfig(report, cwd);
    ProbeTarget target;
    target.port = opt.port;
    if (config && checkConnectionMode(report, *config)) {
        target.network = isNetwork(*config);
        std::string device;
        lineReady = target.network ? checkNetwork(report, *config)
                                   : checkLine(report, *config, opt.port, &device);
        // Only a line that passed replaces the bare target; device was filled by checkLine and
        // stays empty for a network.
        if (lineReady) target = probeTarget(*config, opt.port, device);
    }
    checkTraceDirectory(report, cwd);
    checkJournal(report, cwd);
    checkLockDirectory(report);
    if (opt.probe) {
        if (lineReady) {
            // The configuration is destroyed before the probe starts. target was filled from it
            // above, so nothing after this may use config.
            config.reset();
            probe(report, target, cwd);
        } else {
            report.heading("Echo test on the line");
            report.info("not run: mend the configuration and the line first");
        }
    }

    std::cout << "\n";
    // A warning alone is enough for status 1.
    if (report.failures() == 0 && report.warnings() == 0) {
        std::cout << "All is well.\n";
        return 0;
    }
    std::cout << report.failures() << (report.failures() == 1 ? " failure, " : " failures, ")
              << report.warnings() << (report.warnings() == 1 ? " warning" : " warnings")
              << ": mend them from the top.\n";
    return 1;
}

}  // namespace

void AddDoctorCommand(CLI::App& app) {
    // Shared with the callback, which holds its own reference: the parser writes into these fields
    // after this function has returned.
    auto opt = std::make_shared<Options>();
    CLI::App* doctor = app.add_subcommand(
        "doctor",
        "Check everything between the till and the terminal, in the order of a support call: "
        "the configuration file and every value the library reads from it, the connection mode, "
        "the COM port and its device (exists, is a serial line, your permission, held by another "
        "process), the trace directory and, with --probe, an echo test on the line. Each problem "
        "comes with how to mend it. Run it as the till's user, in the till's working directory.\n"
        "Exit status: 0 when all is well, 1 when something is to mend.");
    doctor->add_option("--dir", opt->dir, "Working directory holding Config/ and Log/");
    CLI::Option* port = doctor->add_option("--port", opt->port, "Port number given to newAPI")
                            ->check(CLI::Range(0, 65535));
    doctor->add_flag("--probe", opt->probe,
                     "Also run an echo test on the line, then read the terminal's own dialogue "
                     "(ACK) and checksum (CRC) settings off the line and name the lines to write "
                     "when they differ from the configuration");
    // app is captured by reference and must outlive the parsing. A --port given after doctor wins
    // over the one given before it.
    doctor->callback([opt, port, &app] {
        // veska-ecr --port N doctor: the option of the command line itself counts too (its
        // --dir has been entered already).
        if (port->count() == 0)
            if (CLI::Option* top = app.get_option_no_throw("--port"); top && top->count() > 0)
                opt->port = top->as<int>();
        int status = runDoctor(*opt);
        std::cout.flush();
        std::exit(status);
    });
}
