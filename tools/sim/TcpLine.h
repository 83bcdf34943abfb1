// The simulator's line on TCP: the terminal's end of the connection (peer::TcpEnd), listening for
// the register (--tcp-listen, the register is the client) or connecting to it (--tcp-connect,
// the register is the server). When the connection ends the terminal waits for the next one, as
// a terminal on the shop's network does.
#ifndef VESKA_TOOLS_SIM_TCPLINE_H
#define VESKA_TOOLS_SIM_TCPLINE_H

#include <memory>
#include <string>

#include "tools/peer/TcpEnd.h"
#include "tools/sim/Line.h"

namespace sim {

class TcpLine : public Line {
  public:
    enum class Fault {
        None,
        Refuse,  // the port is held but nothing listens: every connection is refused
        Stall,   // connections are accepted and never answered
    };
    // Listens on every address at port (0: a free one).
    static std::unique_ptr<TcpLine> Listen(int port, Fault fault, std::string& error);
    // Connects to host:port, trying again until the register listens.
    static std::unique_ptr<TcpLine> Connect(const std::string& host, int port, std::string& error);
    ~TcpLine() override;

    int fd() const override { return end_->fd(); }
    // Where the terminal is ("0.0.0.0:PORT") or where it connects to.
    std::string path() const override { return path_; }
    // Ends the connection with a FIN; the terminal then waits for the next one.
    void close() override;
    // Ends the connection with a reset (RST).
    void reset() override;
    bool reconnects() const override { return true; }
    // Waits for a new connection (or makes one) until stopFd becomes readable; true when
    // connected.
    bool awaitPeer(int stopFd) override;
    std::string peer() const override { return end_->peer(); }
    Fault fault() const { return fault_; }

  private:
    TcpLine() = default;

    std::unique_ptr<peer::TcpEnd> end_;
    std::string path_;
    Fault fault_ = Fault::None;
};

using peer::SplitEndpoint;

}  // namespace sim

#endif
