// What the port says of its line's own events: the opening of a device step by step, and the
// life of a network connection. A new connection (or none) starts the port afresh.
#include <cstdio>

#include "link/CRS232.h"
#include "link/FrameVocabulary.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"

namespace text = tracing::text;
using Kind = platform::LineEvent::Kind;

namespace {

// Serves both ListenFailed and ConnectFailed: the cause in e.failure picks the text. f.reason is
// added for an unknown name and for the default causes; a refusal or a time-out is traced with
// e.where alone. With e.where "host" and f.reason "why", the traced data is "host - why".
void traceFailure(const char* prefix, const platform::LineEvent& e) {
    using Failure = platform::SocketFailure::Kind;
    const platform::SocketFailure& f = e.failure;
    switch (f.kind) {
        case Failure::Resolve:
            g_tracer->Trace(prefix, text::kTcpUnknownName, e.where + " - " + f.reason, 255);
            break;
        case Failure::Refused:
            g_tracer->Trace(prefix, text::kTcpRefused, e.where, 255);
            break;
        case Failure::Timeout:
            g_tracer->Trace(prefix, text::kTcpTimeout, e.where, 255);
            break;
        // Only here does the event kind choose the text: a cause not listed above reads as a
        // listen failure for ListenFailed, and as a connect failure otherwise.
        default:
            g_tracer->Trace(
                prefix,
                e.kind == Kind::ListenFailed ? text::kTcpListenFailed : text::kTcpConnectFailed,
                e.where + " - " + f.reason, 255);
            break;
    }
}

}  // namespace

// Traces the event and, for Connected, ConnectFailed and ConnectionClosed, also calls
// forgetConnection. The switch has no default, so a kind without a case would pass without a
// trace.
void CRS232::onLineEvent(const platform::LineEvent& e) {
    switch (e.kind) {
        case Kind::Opened:
            // An Opened event that carries no details leaves no trace.
            if (e.opened != nullptr) traceOpened(*e.opened);
            break;
        case Kind::Reopening:
            // This line goes out under kPortPrefix with portName; the network events below use the
            // port's own tracePrefix and e.where.
            g_tracer->Trace(text::kPortPrefix, text::kPortReopen, portName, 255);
            break;
        case Kind::Invalid:
            g_tracer->Trace(tracePrefix, text::kTcpInvalid, e.where, 255);
            break;
        case Kind::Listening:
            g_tracer->Trace(tracePrefix, text::kTcpListening, e.where, 255);
            break;
        case Kind::ListenFailed:
            traceFailure(tracePrefix, e);
            break;
        case Kind::Connected:
            g_tracer->Trace(tracePrefix, text::kTcpConnected, e.where, 255);
            forgetConnection();
            break;
        case Kind::ConnectFailed:
            traceFailure(tracePrefix, e);
            forgetConnection();
            break;
        case Kind::Refused:
            g_tracer->Trace(tracePrefix, text::kTcpSecond, e.where, 255);
            break;
        // A loss is only traced: forgetConnection waits for the Connected, ConnectFailed or
        // ConnectionClosed event that may follow.
        case Kind::Lost:
            g_tracer->Trace(tracePrefix, text::kTcpLost, e.where, 255);
            break;
        case Kind::Reconnecting:
            g_tracer->Trace(tracePrefix, text::kTcpReconnect, e.where, 255);
            break;
        case Kind::Waiting:
            g_tracer->Trace(tracePrefix, text::kTcpWaiting, e.where, 255);
            break;
        case Kind::NoTerminal:
            g_tracer->Trace(tracePrefix, text::kTcpNoTerminal, e.where, 255);
            break;
        case Kind::ListenRefused:
            g_tracer->Trace(tracePrefix, text::kTcpListenRefused, e.where, 255);
            break;
        case Kind::AllowInvalid:
            g_tracer->Trace(tracePrefix, text::kTcpAllowInvalid, e.where, 255);
            break;
        case Kind::NotAllowed:
            g_tracer->Trace(tracePrefix, text::kTcpNotAllowed, e.where, 255);
            break;
        case Kind::Silent:
            g_tracer->Trace(tracePrefix, text::kTcpSilent, e.where, 255);
            break;
        case Kind::ConnectionClosed:
            g_tracer->Trace(tracePrefix, text::kTcpClosed, e.where, 255);
            // Set once the close has been traced; no other kind handled here raises this flag.
            closeTold = true;
            forgetConnection();
            break;
    }
}
