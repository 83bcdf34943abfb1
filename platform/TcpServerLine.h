// The server role: the till listens and the terminal connects to it, one terminal at a time.
// Only the terminal speaks: a connection from an address Allow does not name is closed at once,
// unread; another connection while the terminal is connected is turned away; and a connection
// that was written to and sent no whole frame within the first-frame time-out is silent: the
// next operation drops it and takes a new connection in its place. A connection in use by an
// operation is never dropped for silence: the operation's answer may still come on it.
#ifndef VESKA_PLATFORM_TCPSERVERLINE_H
#define VESKA_PLATFORM_TCPSERVERLINE_H

#include <cstdint>
#include <memory>

#include "platform/AddressFilter.h"
#include "platform/NetworkLine.h"
#include "platform/SocketListener.h"

namespace platform {

class TcpServerLine : public NetworkLine {
  public:
    explicit TcpServerLine(TcpSettings settings) : NetworkLine(std::move(settings)) {}

    // Listens (refused when Allow is bad, or absent while Listen is more than loopback), and
    // takes a terminal that is already connecting without waiting for it.
    bool open() override;
    // Drops a silent connection, then takes the terminal's connection, waiting up to the connect
    // time-out when there is none.
    void prepare() override;
    // While the terminal is connected, turns away every connection waiting.
    void attend() override;
    void heard() override { spoke_ = true; }
    long write(const char* buf, size_t len, int timeoutMs) override;
    void close() override;

    int listeningPort() const { return listener_.port(); }

  private:
    // The next connection from an allowed address within timeoutMs; the others are closed.
    std::unique_ptr<SocketLine> acceptAllowed(int timeoutMs);
    void refuseWaiting();
    void take(std::unique_ptr<SocketLine> line);
    bool silentTooLong() const;

    SocketListener listener_;
    AddressFilter allow_;
    bool spoke_ = false;
    bool written_ = false;
    int64_t writtenAtMs_ = 0;
};

}  // namespace platform

#endif
