#include "platform/TcpServerLine.h"

namespace platform {

bool TcpServerLine::open() {
    if (!valid()) {
        tell(LineEvent::Kind::Invalid, endpoint());
        return false;
    }
    LineEvent failed{LineEvent::Kind::ListenFailed, endpoint()};
    if (!listener_.listen(settings().listen, settings().port, failed.failure)) {
        tell(failed);
        return false;
    }
    tell(LineEvent::Kind::Listening, endpoint());
    if (auto line = listener_.accept(0)) {
        const std::string peer = line->peerName();
        adopt(std::move(line), peer);
    }
    return isOpen();
}

void TcpServerLine::refuseWaiting() {
    while (auto extra = listener_.accept(0)) tell(LineEvent::Kind::Refused, extra->peerName());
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
    if (connected()) {
        refuseWaiting();
        return;
    }
    auto line = listener_.accept(0);
    if (!line) {
        tell(LineEvent::Kind::Waiting, endpoint());
        line = listener_.accept(settings().connectTimeoutMs);
    }
    if (!line) {
        tell(LineEvent::Kind::NoTerminal, endpoint());
        return;
    }
    const std::string peer = line->peerName();
    adopt(std::move(line), peer);
}

void TcpServerLine::close() {
    closeConnection(listener_.isListening());
    listener_.close();
}

}  // namespace platform
