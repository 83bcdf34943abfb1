// What happens to a line in its own life, told to whoever holds it: the holder says it in its
// own words (the trace), the platform layer traces nothing.
#ifndef VESKA_PLATFORM_LINEEVENTS_H
#define VESKA_PLATFORM_LINEEVENTS_H

#include <string>

#include "platform/LineFactory.h"
#include "platform/SocketLine.h"

namespace platform {

struct LineEvent {
    enum class Kind {
        Opened,            // a device: opened carries the report, failed step and all
        Reopening,         // a device is opened again after it went down
        Invalid,           // settings that can make no connection
        Listening,         // the server role listens at where
        ListenFailed,      // failure says why
        Connected,         // where: the far end
        ConnectFailed,     // failure says why
        Refused,           // another connection turned away while the terminal is connected
        Lost,              // the connection dropped
        Reconnecting,      // the client role connects again
        Waiting,           // the server role waits for the terminal to connect
        NoTerminal,        // none connected within the wait
        ConnectionClosed,  // the network line let its connection and its listener go
        ListenRefused,     // the server role listens on more than loopback with no Allow
        AllowInvalid,      // where: the Allow entry that is no address or range
        NotAllowed,        // a connection from an address Allow does not name, closed unread
        Silent,            // a connection that sent no whole frame in time, dropped
    };
    Kind kind;
    // The device, the endpoint or the far end, as messages show it.
    std::string where;
    SocketFailure failure{};
    const OpenedLine* opened = nullptr;
};

class LineWatcher {
  public:
    virtual ~LineWatcher() = default;
    virtual void onLineEvent(const LineEvent& event) = 0;
};

}  // namespace platform

#endif
