/*
 * Passes bytes to the one socket it holds and turns changes of that socket into watcher events.
 * adopt() starts a connection, attend() reports its loss once, and closeConnection() ends the line
 * for good.
 */
#include "platform/NetworkLine.h"

#include <utility>

namespace platform {

// endpoint_ is built from settings_, not from the moved-from parameter, so settings_ has to stay
// declared first.
NetworkLine::NetworkLine(TcpSettings settings)
    : settings_(std::move(settings)),
      endpoint_(
          EndpointName(settings_.server ? settings_.listen : settings_.host, settings_.port)) {}

NetworkLine::~NetworkLine() = default;

bool NetworkLine::valid() const {
    return settings_.port > 0 && settings_.port <= 65535 &&
           (settings_.server || !settings_.host.empty());
}

void NetworkLine::tell(LineEvent::Kind kind, const std::string& where) const {
    tell(LineEvent{kind, where});
}

void NetworkLine::tell(const LineEvent& event) const {
    if (watcher_ != nullptr) watcher_->onLineEvent(event);
}

void NetworkLine::adopt(std::unique_ptr<SocketLine> line, const std::string& where) {
    socket_ = std::move(line);
    lossTold_ = false;
    tell(LineEvent::Kind::Connected, where);
}

long NetworkLine::read(char* buf, size_t max, int timeoutMs) {
    return socket_ ? socket_->read(buf, max, timeoutMs) : -1;
}

long NetworkLine::write(const char* buf, size_t len, int timeoutMs) {
    return socket_ ? socket_->write(buf, len, timeoutMs) : 0;
}

void NetworkLine::purge() {
    if (socket_) socket_->purge();
}

void NetworkLine::attend() {
    if (!socket_ || connected() || lossTold_) return;
    lossTold_ = true;
    tell(LineEvent::Kind::Lost, endpoint_);
}

bool NetworkLine::look() {
    if (closed_) return false;
    // probe() marks a dead socket gone, which is what lets attend() see it. The result stays true,
    // since a lost connection does not close the line.
    if (socket_ && !socket_->probe()) attend();
    return true;
}

void NetworkLine::closeConnection(bool listening) {
    if (closed_) return;
    // Set before the event, so a close() from the watcher returns at once.
    closed_ = true;
    const bool had = isOpen();
    socket_.reset();
    if (had || listening) tell(LineEvent::Kind::ConnectionClosed, endpoint_);
}

void NetworkLine::close() {
    closeConnection(false);
}

}  // namespace platform
