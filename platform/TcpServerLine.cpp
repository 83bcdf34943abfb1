/*
 * Accepts one terminal at a time through the listener and filters peers by address. open() starts
 * listening and takes a terminal already waiting; prepare() replaces a silent or missing
 * connection before an operation. take() resets spoke_ and written_, which write() and heard()
 * then set and silentTooLong() judges.
 */
#include "platform/TcpServerLine.h"

#include "platform/Clock.h"

namespace platform {

namespace {

// Connections taken off the listener at one look: a flood costs a bounded time per wait.
constexpr int kPerLook = 16;

}  // namespace

bool TcpServerLine::open() {
    if (!valid()) {
        tell(LineEvent::Kind::Invalid, endpoint());
        return false;
    }
    std::string bad;
    if (!allow_.parse(settings().allow, &bad)) {
        tell(LineEvent::Kind::AllowInvalid, bad);
        return false;
    }
    // Anyone on the network could pose as the terminal.
    if (allow_.empty() && !IsLoopbackOnly(settings().listen)) {
        tell(LineEvent::Kind::ListenRefused, endpoint());
        return false;
    }
    LineEvent failed{LineEvent::Kind::ListenFailed, endpoint()};
    if (!listener_.listen(settings().listen, settings().port, failed.failure)) {
        tell(failed);
        return false;
    }
    tell(LineEvent::Kind::Listening, endpoint());
    if (auto line = acceptAllowed(0)) take(std::move(line));
    return isOpen();
}

std::unique_ptr<SocketLine> TcpServerLine::acceptAllowed(int timeoutMs) {
    // One deadline covers all attempts, so rejected peers do not extend the wait: with 5000 ms, a
    // rejection after 2000 leaves 3000. Once it has passed, only connections already waiting are
    // taken.
    const int64_t until = MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (int i = 0; i < kPerLook; ++i) {
        const int64_t now = MonotonicMs();
        auto line = listener_.accept(now < until ? static_cast<int>(until - now) : 0);
        if (!line) return nullptr;
        if (allow_.empty() || allow_.allowsPeerOf(*line)) return line;
        tell(LineEvent::Kind::NotAllowed, line->peerName());
    }
    return nullptr;
}

void TcpServerLine::take(std::unique_ptr<SocketLine> line) {
    spoke_ = false;
    written_ = false;
    // Read before the move, which leaves line empty.
    const std::string peer = line->peerName();
    adopt(std::move(line), peer);
}

void TcpServerLine::refuseWaiting() {
    for (int i = 0; i < kPerLook; ++i) {
        auto extra = acceptAllowed(0);
        if (!extra) return;
        tell(LineEvent::Kind::Refused, extra->peerName());
    }
}

// The clock runs from the first write, and a limit of 0 or less turns the check off. With a limit
// of 3000, silence counts from 3001 ms.
bool TcpServerLine::silentTooLong() const {
    const int limit = settings().firstFrameTimeoutMs;
    return !spoke_ && written_ && limit > 0 && MonotonicMs() - writtenAtMs_ > limit;
}

long TcpServerLine::write(const char* buf, size_t len, int timeoutMs) {
    // Only the first write on a connection sets the time; restarting it on later writes would keep
    // postponing the silence limit.
    if (!written_ && connected()) {
        written_ = true;
        writtenAtMs_ = MonotonicMs();
    }
    return NetworkLine::write(buf, len, timeoutMs);
}

void TcpServerLine::attend() {
    if (connected()) {
        refuseWaiting();
        return;
    }
    NetworkLine::attend();
}

void TcpServerLine::prepare() {
    if (!look() || !listener_.isListening()) return;
    if (connected() && silentTooLong()) {
        tell(LineEvent::Kind::Silent, socket()->peerName());
        drop();
    }
    if (connected()) {
        refuseWaiting();
        return;
    }
    // A first look without waiting keeps Waiting from being told when a terminal is already there.
    auto line = acceptAllowed(0);
    if (!line) {
        tell(LineEvent::Kind::Waiting, endpoint());
        line = acceptAllowed(settings().connectTimeoutMs);
    }
    if (!line) {
        tell(LineEvent::Kind::NoTerminal, endpoint());
        return;
    }
    take(std::move(line));
}

void TcpServerLine::close() {
    // isListening() has to be read before listener_.close() makes it false.
    closeConnection(listener_.isListening());
    listener_.close();
}

}  // namespace platform
