/*
 * Carries the frame port over a TCP connection, either by calling the terminal or by listening for
 * it to call in. Construction makes the first attempt, and PrepareOperation renews a lost
 * connection before an operation; sending and receiving never connect, they fail at once without a
 * connection. Framing stays with CRS232, which is handed the line through SetLine, while socket_
 * is a plain pointer to that same line and must be set or cleared together with it.
 */
#include "link/CTCP.h"

#include <cctype>
#include <cerrno>

#include "link/FrameVocabulary.h"
#include "platform/LineFactory.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"

using VeskaConsts::Responses;
namespace text = tracing::text;

namespace {

constexpr const char* kPrefix = text::kNetworkPrefix;

std::string endpointOf(const TcpSettings& s) {
    return platform::EndpointName(s.server ? s.listen : s.host, s.port);
}

// The locks are per endpoint: two tills on two terminals never wait for each other.
std::string lockNameOf(const std::string& endpoint) {
    // Whatever is not a letter or digit becomes an underscore, so "till-2.lan" gives
    // "tcp-till_2_lan". The cast matters because isalnum is undefined for negative char values.
    std::string name = "tcp-";
    for (char c : endpoint) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

bool validPort(int port) {
    return port > 0 && port <= 65535;
}

}  // namespace

CTCP::CTCP(const TcpSettings& settings)
    : CRS232(endpointOf(settings), kPrefix, lockNameOf(endpointOf(settings))), settings_(settings) {
    ReplaceTracer(new CTracing());
    // A listening port needs no host, only a port from 1 to 65535. On bad settings nothing is
    // opened, and PrepareOperation will not try later either.
    if (!validPort(settings_.port) || (!settings_.server && settings_.host.empty())) {
        g_tracer->Trace(kPrefix, text::kTcpInvalid, Endpoint(), 255);
        return;
    }
    if (settings_.server) {
        platform::SocketFailure f;
        if (listener_.listen(settings_.listen, settings_.port, f)) {
            g_tracer->Trace(kPrefix, text::kTcpListening, Endpoint(), 255);
            // A terminal that connects at once is taken now, without making anyone wait.
            if (auto line = listener_.accept(0)) adopt(std::move(line));
        } else {
            traceFailure(f, Endpoint());
        }
        return;
    }
    connectOnce();
}

// Inside a destructor the call resolves to this class's ClosePort, and it does nothing if the port
// was closed before.
CTCP::~CTCP() {
    ClosePort();
}

void CTCP::traceFailure(const platform::SocketFailure& f, const std::string& where) {
    using Kind = platform::SocketFailure::Kind;
    switch (f.kind) {
        case Kind::Resolve:
            g_tracer->Trace(kPrefix, text::kTcpUnknownName, where + " - " + f.reason, 255);
            break;
        case Kind::Refused:
            g_tracer->Trace(kPrefix, text::kTcpRefused, where, 255);
            break;
        case Kind::Timeout:
            g_tracer->Trace(kPrefix, text::kTcpTimeout, where, 255);
            break;
        default:
            g_tracer->Trace(kPrefix,
                            settings_.server ? text::kTcpListenFailed : text::kTcpConnectFailed,
                            where + " - " + f.reason, 255);
            break;
    }
}

bool CTCP::connectOnce() {
    platform::OpenedLine opened = platform::OpenLine(
        platform::TcpEndpoint{settings_.host, settings_.port, settings_.connectTimeoutMs}, {});
    // A network endpoint always gives a socket line.
    std::unique_ptr<platform::SocketLine> line(
        dynamic_cast<platform::SocketLine*>(opened.line.get()));
    // Ownership passes over only when the cast succeeded; without the release two owners would
    // delete the same line.
    if (line) opened.line.release();
    if (!line) {
        using Kind = platform::SocketFailure::Kind;
        platform::SocketFailure f;
        // The failed step is looked at before the error number, so a failed name lookup is
        // reported as such whatever number came with it.
        f.kind = opened.failedStep == platform::OpenStep::Resolve ? Kind::Resolve
                 : opened.error == ECONNREFUSED                   ? Kind::Refused
                 : opened.error == ETIMEDOUT                      ? Kind::Timeout
                                                                  : Kind::Other;
        f.error = opened.error;
        f.reason = opened.reason;
        traceFailure(f, Endpoint());
        SetLine(nullptr);
        socket_ = nullptr;
        return false;
    }
    g_tracer->Trace(kPrefix, text::kTcpConnected, Endpoint(), 255);
    // The pointer is taken before the move, since line is empty afterwards.
    socket_ = line.get();
    SetLine(std::move(line));
    dropLogged_ = false;
    return true;
}

void CTCP::adopt(std::unique_ptr<platform::SocketLine> line) {
    g_tracer->Trace(kPrefix, text::kTcpConnected, line->peerName(), 255);
    socket_ = line.get();
    SetLine(std::move(line));
    dropLogged_ = false;
}

void CTCP::refuseWaiting() {
    // Accepting with no wait empties the queue; each extra connection is dropped as its owner
    // leaves scope, and the current one stays.
    while (auto extra = listener_.accept(0))
        g_tracer->Trace(kPrefix, text::kTcpSecond, extra->peerName(), 255);
}

bool CTCP::Connected() {
    return socket_ != nullptr && socket_->isOpen() && !socket_->gone();
}

void CTCP::noteDrop() {
    // One loss is traced once per connection, however many calls notice it; a new connection
    // clears the flag.
    if (dropLogged_) return;
    dropLogged_ = true;
    g_tracer->Trace(kPrefix, text::kTcpLost, Endpoint(), 255);
}

void CTCP::PrepareOperation() {
    if (closed_) return;
    // Probing first gets a connection lost between operations traced before the choice to keep or
    // replace it.
    if (socket_ != nullptr && !socket_->probe()) noteDrop();
    if (!settings_.server) {
        if (Connected() || !validPort(settings_.port) || settings_.host.empty()) return;
        g_tracer->Trace(kPrefix, text::kTcpReconnect, Endpoint(), 255);
        connectOnce();
        return;
    }
    if (!listener_.isListening()) return;
    if (Connected()) {
        refuseWaiting();
        return;
    }
    // A terminal already queued is taken silently; only an empty queue leads to the waiting
    // message and a wait of up to connectTimeoutMs.
    auto line = listener_.accept(0);
    if (!line) {
        g_tracer->Trace(kPrefix, text::kTcpWaiting, Endpoint(), 255);
        line = listener_.accept(settings_.connectTimeoutMs);
    }
    if (!line) {
        g_tracer->Trace(kPrefix, text::kTcpNoTerminal, Endpoint(), 255);
        return;
    }
    adopt(std::move(line));
}

int CTCP::GetStatus() {
    return Connected() ? 3 : -1;
}

int CTCP::Receive(std::string* frame) {
    return ReceiveWithin(frame, kLockWaitMs);
}

int CTCP::ReceiveWithin(std::string* frame, int lockWaitMs) {
    if (settings_.server && Connected()) refuseWaiting();
    if (!Connected()) {
        // With no socket there is no loss to report, as when the connection attempt failed.
        if (socket_ != nullptr) noteDrop();
        return Responses::FAILURE;
    }
    int result = CRS232::ReceiveWithin(frame, lockWaitMs);
    // On a lost connection IO_ERROR becomes FAILURE, the same answer a call without a connection
    // gets; other results pass unchanged.
    if (socket_->gone()) {
        noteDrop();
        // A frame read whole before the close is still the terminal's answer.
        if (result == Responses::IO_ERROR) return Responses::FAILURE;
    }
    return result;
}

int CTCP::Send(std::string& frame) {
    if (!Connected()) return 0;
    int written = CRS232::Send(frame);
    if (socket_->gone()) noteDrop();
    return written;
}

int CTCP::ClosePort() {
    if (closed_) return 0;
    closed_ = true;
    // Read before SetLine gives up the line, because the closing message depends on it.
    const bool had = socket_ != nullptr && socket_->isOpen();
    SetLine(nullptr);
    socket_ = nullptr;
    if (had || listener_.isListening()) g_tracer->Trace(kPrefix, text::kTcpClosed, Endpoint(), 255);
    listener_.close();
    return 0;
}
