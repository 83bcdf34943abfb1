/*
 * Makes the outgoing connection: open() and prepare() share connectOnce(), which passes a new line
 * to adopt() or drops the old state and tells why it failed.
 */
#include "platform/TcpClientLine.h"

namespace platform {

bool TcpClientLine::open() {
    if (!valid()) {
        tell(LineEvent::Kind::Invalid, endpoint());
        return false;
    }
    return connectOnce();
}

bool TcpClientLine::connectOnce() {
    LineEvent failed{LineEvent::Kind::ConnectFailed, endpoint()};
    auto line = SocketLine::Connect(settings().host, settings().port, settings().connectTimeoutMs,
                                    failed.failure);
    if (!line) {
        drop();
        tell(failed);
        return false;
    }
    adopt(std::move(line), endpoint());
    return true;
}

void TcpClientLine::prepare() {
    // A live connection is kept; settings that fail valid() are not retried.
    if (!look() || connected() || !valid()) return;
    tell(LineEvent::Kind::Reconnecting, endpoint());
    connectOnce();
}

}  // namespace platform
