// veska-bridge: the payment terminals of a shop as a local HTTP and WebSocket service, for web
// tills and programs in any language, with a status page. One process, one veska::Terminal per
// configured terminal.
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/bridge/Access.h"
#include "tools/bridge/Api.h"
#include "tools/bridge/Config.h"
#include "tools/bridge/Server.h"
#include "tools/bridge/TerminalHost.h"
#include "tools/bridge/Token.h"
#include "tools/common/ExitStatus.h"
#include "veska_version.h"

namespace {

// Room for the connections it bounds, whatever the shell's default.
void raiseDescriptorLimit() {
    struct rlimit limit {};
    // A process may raise its soft limit up to the hard one without privileges.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Settings are merged and checked first, then the token is loaded, the hosts are opened, the
    // server listens, and io.run() serves until a signal. Bad settings end with kExitUsage; a
    // token or listening failure ends with kExitFailed.
    CLI::App app{
        "The payment terminals of a shop as a local HTTP/WebSocket service (docs/bridge.md).\n"
        "Either --config FILE, or the quick start: --dir DIR (DIR/Config/ECREFTApi.ini names "
        "the lines) with --terminal NAME=PORT ... and --token-file FILE.\n"
        "The first line on standard output is the address it listens on; a line per request "
        "goes to standard error.",
        "veska-bridge"};
    app.set_version_flag("--version", std::string("veska-bridge ") + VESKA_API_VERSION_STRING);
    std::string configFile, dir, listen, tokenFile;
    std::vector<std::string> terminals, origins, extraHosts, simulators;
    auto* config = app.add_option("--config", configFile, "The bridge's configuration (JSON)")
                       ->check(CLI::ExistingFile);
    app.add_option("--dir", dir,
                   "The library's working directory: Config/, Log/, Journal/ (default: the "
                   "configuration's, or the environment's VESKA_*_DIR, or the current one)");
    // Cannot be combined with --config, whereas --dir, --listen and --token-file can and then
    // override the file.
    app.add_option("--terminal", terminals, "NAME=PORT: a terminal on the library's port PORT")
        ->excludes(config);
    app.add_option("--simulator", simulators,
                   "NAME: this terminal is a simulator; the status page offers a test payment")
        ->excludes(config);
    app.add_option("--listen", listen,
                   "ADDRESS:PORT, a loopback address (default 127.0.0.1:" +
                       std::to_string(bridge::kDefaultPort) + ")");
    app.add_option("--token-file", tokenFile,
                   "The bearer token's file, made (mode 0600) when absent");
    app.add_option("--allow-origin", origins, "A web till's origin allowed to call (https://host)");
    app.add_option("--allow-host", extraHosts, "A Host header allowed besides the loopback names");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive here as exceptions; exit() prints their text and
        // returns 0, which is why the status is tested.
        const int status = app.exit(e);
        return status == 0 ? common::kExitOk : common::kExitUsage;
    }

    bridge::Config c;
    try {
        if (!configFile.empty()) c = bridge::ReadConfigFile(configFile);
        // The environment is consulted only if the file set none of the four directories; one set
        // there keeps it out altogether.
        if (c.directories.working.empty() && c.directories.config.empty() &&
            c.directories.log.empty() && c.directories.journal.empty())
            c.directories = veska::Directories::fromEnvironment();
        // Replaces all four directories, including those from the file or the environment.
        if (!dir.empty()) c.directories = veska::Directories{dir, "", "", ""};
        for (const std::string& t : terminals) c.terminals.push_back(bridge::ParseTerminal(t));
        // Must follow the --terminal loop, since the names are looked up among the terminals
        // parsed there.
        for (const std::string& s : simulators) {
            bool found = false;
            for (auto& t : c.terminals)
                if (t.name == s) found = t.simulator = true;
            if (!found) throw bridge::ConfigError("--simulator " + s + ": no such terminal");
        }
        if (!listen.empty()) bridge::ParseListen(listen, &c);
        if (!tokenFile.empty()) c.tokenFile = tokenFile;
        // Added to the file's lists, unlike --listen and --token-file, which replace its values.
        c.allowedOrigins.insert(c.allowedOrigins.end(), origins.begin(), origins.end());
        c.allowedHosts.insert(c.allowedHosts.end(), extraHosts.begin(), extraHosts.end());
        // Runs after the merge, so that it judges the settings that will be used, whatever their
        // source.
        bridge::Check(c);
    } catch (const bridge::ConfigError& e) {
        std::fprintf(stderr, "veska-bridge: %s\n", e.what());
        return common::kExitUsage;
    }
    std::string token;
    try {
        bool created = false;
        token = bridge::LoadOrCreateToken(c.tokenFile, &created);
        if (created) bridge::LogLine("made a new token in " + c.tokenFile);
    } catch (const bridge::TokenError& e) {
        std::fprintf(stderr, "veska-bridge: %s\n", e.what());
        return common::kExitFailed;
    }
    raiseDescriptorLimit();

    // Declared before hosts because each host keeps a reference to it and writes outcomes to it
    // until destroyed.
    bridge::OperationStore store(c.limits.keptOperations);
    std::vector<std::unique_ptr<bridge::TerminalHost>> hosts;
    for (const auto& t : c.terminals) {
        // Held by pointer, as a TerminalHost can be neither copied nor moved and its address is
        // handed to callbacks.
        hosts.push_back(std::make_unique<bridge::TerminalHost>(t, c.limits, store));
        // A terminal that cannot be opened does not stop the others; its start() tries to open it
        // again.
        if (!hosts.back()->open(c.directories))
            bridge::LogLine("terminal " + t.name +
                            ": the configuration could not be read; its "
                            "line is down until it can");
    }
    bridge::Access access(c, token);
    bridge::Api api(c, access, hosts, store);
    boost::asio::io_context io(1);
    bridge::Server server(io, c, api);
    // Must be done before operations can start: emit() reads the callback without a lock. Events
    // come from the operations' threads, so wake() is called from outside the thread that runs io.
    for (auto& h : hosts) {
        bridge::TerminalHost* host = h.get();
        host->onEvent([&server, host] { server.wake(host); });
    }
    try {
        const unsigned short port = server.listen();
        // Uses the port that listen() returned, and is set before io.run() starts any handler.
        access.setPort(port);
        // An IPv6 address needs brackets in a URL to keep its colons apart from the port's: ::1
        // becomes [::1].
        const std::string address =
            c.address.find(':') != std::string::npos ? "[" + c.address + "]" : c.address;
        std::printf("http://%s:%u/\n", address.c_str(), port);
        // Standard output is fully buffered when it is a pipe; without the flush, a program
        // waiting for this line would not get it yet.
        std::fflush(stdout);
    } catch (const boost::system::system_error& e) {
        std::fprintf(stderr, "veska-bridge: cannot listen on %s:%u: %s\n", c.address.c_str(),
                     c.port, e.code().message().c_str());
        return common::kExitFailed;
    }
    std::string names;
    for (const auto& t : c.terminals)
        names += (names.empty() ? "" : ", ") + t.name + " (port " + std::to_string(t.port) + ")";
    bridge::LogLine("serving " + names);

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    // The handler runs inside io.run(), not in signal context, so it may log and take locks. ec is
    // set when the wait is cancelled rather than ended by a signal.
    signals.async_wait([&](const boost::system::error_code& ec, int) {
        if (ec) return;
        bridge::LogLine("stopping; an operation under way ends first");
        server.stop();
        // Releases operations waiting for the cash register's input, which would otherwise hold up
        // the exit until their timeout.
        for (auto& h : hosts) h->stop();
    });
    // By default, writing to a connection or pipe closed at the other end would kill the process;
    // ignored, the write fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    // The pending signal wait keeps run() from returning for lack of work. The hosts are cleared
    // explicitly afterwards because they were declared before server: left to scope end, they
    // would outlive it while their last events still call wake().
    io.run();
    // The terminals' destructors wait for the operations under way.
    hosts.clear();
    return common::kExitOk;
}
