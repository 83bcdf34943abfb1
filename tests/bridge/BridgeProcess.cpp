/*
 * Runs the bridge program as a child process for the tests and talks to it as a client would, over
 * plain sockets and WebSockets. A Shop comes first: it starts one simulator per scenario and
 * writes the configuration naming their ptys, which has to exist before a Bridge is started with
 * the Shop's arguments. The Bridge learns its port and token from what the child prints and
 * writes, and requests and event streams take both from it. Failures come back as empty, null or
 * closed results, so tests check running() and open() before going on.
 */
#include "tests/bridge/BridgeProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/DeviceGuard.h"
#include "tests/support/Workspace.h"

namespace bridge_test {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Text that is not HTTP, or that stops before the blank line ending the headers, gives a default
// Reply.
Reply parseReply(const std::string& text) {
    Reply r;
    const size_t end = text.find("\r\n\r\n");
    if (text.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) return r;
    std::istringstream head(text.substr(0, end));
    std::string line;
    std::getline(head, line);
    // In "HTTP/1.1 202 Accepted" the version and the space take positions 0 to 8, so the three
    // digits start at 9.
    r.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        // getline leaves the carriage return on each header but the last, whose line ending was
        // cut off with the blank line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // Names are stored in lower case, so tests look up "location" however the bridge spells
        // it. A repeated header keeps its last value.
        r.headers[lower(line.substr(0, colon))] = value;
    }
    r.body = text.substr(end + 4);
    return r;
}

}  // namespace

// Entry i becomes port i + 1 in both sections: the second pty gives "devicePort2 = COM2" and later
// "COM2 = " with its path. An empty or refused path throws before any text is returned, so no
// configuration reaches the disk.
std::string LinesConfig(const std::vector<std::string>& ptys) {
    std::ostringstream ini;
    ini << "[TIMEOUTS]\nACKTIMEOUT = 2\nOPRTIMEOUT = 10\nTRNSTIMEOUT = 10\nENDDAYTIMEOUT = 10\n"
        << "CALLBACKTIMEOUT = 10\nETOPUPTIMEOUT = 10\n[NETWORK]\nSupport = RS232\n"
        << "[RS232]\nBAUDRATE = 115200\n";
    for (size_t i = 0; i < ptys.size(); ++i)
        ini << "devicePort" << i + 1 << " = COM" << i + 1 << "\n";
    ini << "[PARAM]\nTRCMODE = 255\nACK = 0\nCRC = 0\n[COMPORTS]\n";
    for (size_t i = 0; i < ptys.size(); ++i) {
        // Never a device of the machine: only the lines the test made.
        if (ptys[i].empty() || !device_guard::Harmless(ptys[i]))
            throw std::logic_error("'" + ptys[i] + "' is not a pty the test made");
        ini << "COM" << i + 1 << " = " << ptys[i] << "\n";
    }
    return ini.str();
}

Shop::Shop(const std::vector<std::string>& scenarios) {
    std::vector<std::string> ptys;
    for (size_t i = 0; i < scenarios.size(); ++i) {
        std::vector<std::string> args{"--pty"};
        if (!scenarios[i].empty()) {
            args.push_back("--scenario");
            args.push_back(
                tools_test::WriteScenario("lane" + std::to_string(i + 1) + ".json", scenarios[i]));
        }
        // The simulator has to be started before its path can be asked for, and the configuration
        // is written only once all paths are known.
        simulators_.push_back(std::make_unique<tools_test::Simulator>(args));
        ptys.push_back(simulators_.back()->path());
    }
    testing_support::WriteFile("Config/ECREFTApi.ini", LinesConfig(ptys));
}

// Numbers follow the order of the scenarios, matching the ports in the configuration: two
// simulators give "--terminal lane1=1 --terminal lane2=2".
std::vector<std::string> Shop::terminalArgs() const {
    std::vector<std::string> args;
    for (size_t i = 0; i < simulators_.size(); ++i) {
        args.push_back("--terminal");
        args.push_back("lane" + std::to_string(i + 1) + "=" + std::to_string(i + 1));
    }
    return args;
}

Bridge::Bridge(const std::vector<std::string>& args) {
    char name[] = "bridge-log-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    // Only the unique name is wanted here; the child's error output is sent to the file by that
    // name.
    close(fd);
    logFile_ = name;
    std::vector<std::string> argv{VESKA_BRIDGE,  "--dir",        ".",    "--listen",
                                  "127.0.0.1:0", "--token-file", "token"};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::ProgramOptions options;
    options.errors = testing_support::ErrorOutput::ToFile;
    options.errorFile = logFile_;
    program_ = std::make_unique<testing_support::Program>(argv, options);
    // The library writes a word of its own on standard output when it finds no configuration.
    const std::string prefix = "http://127.0.0.1:";
    std::string line;
    // Reads at most five lines, waiting up to ten seconds for each, until one holds the address.
    // Without it port_ and token_ stay unset.
    for (int i = 0; i < 5 && line.find(prefix) == std::string::npos; ++i)
        line = program_->readLine(10000);
    const size_t at = line.find(prefix);
    if (at == std::string::npos) return;
    // Listening on port 0 lets the system choose a free port, so the real one is read from the
    // address; stoi stops at the first character that is not a digit.
    port_ = static_cast<unsigned short>(std::stoi(line.substr(at + prefix.size())));
    std::ifstream in("token");
    in >> token_;
}

Bridge::~Bridge() {
    stop(SIGKILL);
    if (!logFile_.empty()) unlink(logFile_.c_str());
}

// Returns -1 when there is no started program, which includes a second call, since the first one
// drops it. The log file stays until destruction, so log() still works after a stop.
int Bridge::stop(int sig) {
    int status = -1;
    if (program_ != nullptr && program_->started()) status = program_->stop(10000, sig);
    program_.reset();
    return status;
}

std::string Bridge::log() const {
    return testing_support::ReadFile(logFile_);
}

// The caller owns the returned descriptor. SOCK_CLOEXEC keeps programs started later from
// inheriting it and holding the connection open.
int Connect(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string RawExchange(unsigned short port, const std::string& bytes, int timeoutMs) {
    const int fd = Connect(port);
    if (fd < 0) return "";
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the bridge may refuse before it has read everything
        sent += static_cast<size_t>(n);
    }
    std::string got;
    // One deadline covers all the reads together, not each one, and starts after sending. When it
    // passes, whatever has arrived is returned, possibly a partial reply.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buffer[8192];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return got;
}

Reply Request(const Bridge& bridge, const std::string& method, const std::string& target,
              const std::string& body, const std::map<std::string, std::string>& headers) {
    std::map<std::string, std::string> all{{"Host", bridge.host()},
                                           {"Authorization", "Bearer " + bridge.token()}};
    if (!body.empty()) all["Content-Type"] = "application/json";
    // Caller's headers replace the defaults of the same spelling, and an empty value removes one:
    // {"Authorization", ""} sends the request without a token.
    for (const auto& [k, v] : headers) all[k] = v;
    std::string text = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& [k, v] : all)
        if (!v.empty()) text += k + ": " + v + "\r\n";
    // RawExchange reads until the peer closes, so without "Connection: close" a kept-alive
    // connection would make it wait out its whole timeout.
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return parseReply(RawExchange(bridge.port(), text + body, 10000));
}

// On timeout the last record read is returned as it is, so callers still have to check its state.
Json AwaitEnded(const Bridge& bridge, const std::string& id, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const Json record = Request(bridge, "GET", "/v1/operations/" + id).json();
        if (record.is_object() && record.value("state", "") == "ended") return record;
        if (Clock::now() >= deadline) return record;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct Events::Impl {
    // Declared before the stream, which is built on it and must be destroyed first.
    net::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    bool open = false;
};

Events::Events(const Bridge& bridge, const std::string& terminal, unsigned long long after,
               bool tokenAsSubprotocol)
    : impl_(std::make_unique<Impl>()) {
    beast::error_code ec;
    beast::get_lowest_layer(impl_->ws).socket().connect(
        {net::ip::make_address("127.0.0.1"), bridge.port()}, ec);
    if (ec) return;
    const std::string token = bridge.token();
    // The decorator runs during the handshake below, so it has to be set before that call; it
    // holds its own copy of the token.
    impl_->ws.set_option(websocket::stream_base::decorator([token, tokenAsSubprotocol](
                                                               websocket::request_type& r) {
        if (tokenAsSubprotocol)
            r.set(beast::http::field::sec_websocket_protocol, "veska.v1, veska.bearer." + token);
        else
            r.set(beast::http::field::authorization, "Bearer " + token);
    }));
    std::string target = "/v1/terminals/" + terminal + "/events";
    if (after != 0) target += "?after=" + std::to_string(after);
    impl_->ws.handshake(bridge.host(), target, ec);
    impl_->open = !ec;
}

Events::~Events() {
    close();
}

bool Events::open() const {
    return impl_->open;
}

// Drops the TCP connection without a WebSocket closing handshake, as a client that vanishes would.
// Further calls do nothing.
void Events::close() {
    if (!impl_->open) return;
    impl_->open = false;
    beast::error_code ec;
    beast::get_lowest_layer(impl_->ws).socket().close(ec);
}

// Runs one asynchronous read on the calling thread, as that can be given a time limit. Null means
// closed, failed or timed out, and each of these leaves the stream closed for good.
Json Events::next(int timeoutMs) {
    if (!impl_->open) return Json();
    bool done = false;
    beast::error_code error;
    impl_->buffer.clear();
    impl_->ws.async_read(impl_->buffer, [&](beast::error_code ec, std::size_t) {
        done = true;
        error = ec;
    });
    // A context that has run out of work stays stopped, so a second next() would return at once
    // without this restart.
    impl_->io.restart();
    impl_->io.run_for(std::chrono::milliseconds(timeoutMs));
    if (!done) {
        beast::get_lowest_layer(impl_->ws).cancel();
        impl_->io.restart();
        // The handler refers to local variables, so the cancelled read has to finish before this
        // function returns.
        impl_->io.run();
        impl_->open = false;
        return Json();
    }
    if (error) {
        impl_->open = false;
        return Json();
    }
    Json event = Json::parse(beast::buffers_to_string(impl_->buffer.data()), nullptr, false);
    seen_.push_back(event);
    return event;
}

// Events passed over on the way are consumed but remain in seen(). Waits must therefore follow the
// order of arrival: asking for "display" after "outcome" would miss one that came earlier. An
// empty operationId accepts any operation.
Json Events::until(const std::string& type, const std::string& operationId, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Json();
        const Json e = next(static_cast<int>(left));
        if (e.is_null()) return e;
        if (e.value("type", "") == type &&
            (operationId.empty() || e.value("operation_id", "") == operationId))
            return e;
    }
}

}  // namespace bridge_test
