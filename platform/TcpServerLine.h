// The server role: the till listens and the terminal connects to it, one terminal at a time;
// another connection while the terminal is connected is turned away.
#ifndef VESKA_PLATFORM_TCPSERVERLINE_H
#define VESKA_PLATFORM_TCPSERVERLINE_H

#include "platform/NetworkLine.h"
#include "platform/SocketListener.h"

namespace platform {

class TcpServerLine : public NetworkLine {
  public:
    explicit TcpServerLine(TcpSettings settings) : NetworkLine(std::move(settings)) {}

    // Listens, and takes a terminal that is already connecting without waiting for it.
    bool open() override;
    // Takes the terminal's connection, waiting up to the connect time-out when there is none.
    void prepare() override;
    // While the terminal is connected, turns away every connection waiting.
    void attend() override;
    void close() override;

    int listeningPort() const { return listener_.port(); }

  private:
    void refuseWaiting();

    SocketListener listener_;
};

}  // namespace platform

#endif
