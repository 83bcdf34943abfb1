// The line to a terminal on the network: the serial port's frames and waits over a TCP
// connection, in either role. As a client the till connects to the terminal; as a server it
// listens and the terminal connects to it, one terminal at a time.
#ifndef VESKA_LINK_CTCP_H
#define VESKA_LINK_CTCP_H

#include <string>

#include "link/CRS232.h"
#include "platform/SocketLine.h"
#include "platform/SocketListener.h"

struct TcpSettings {
    bool server = false;
    std::string host;                // client: the terminal's address or name
    int port = 0;                    // client: the terminal's port; server: the port to listen on
    std::string listen = "0.0.0.0";  // server: the address to listen on
    int connectTimeoutMs = 5000;     // per attempt
};

class CTCP : public CRS232 {
  public:
    // Connects (client) or starts listening (server); a failure is traced and leaves the
    // object without a connection, to be tried again at the next operation.
    explicit CTCP(const TcpSettings& settings);
    ~CTCP() override;

    // 3 while a connection is up, -1 otherwise.
    int GetStatus() override;
    // A connection that drops ends the call at once with -2 instead of a silent line's -10.
    int Receive(std::string* frame) override;
    // Receive with the receive lock waited for at most lockWaitMs.
    int ReceiveWithin(std::string* frame, int lockWaitMs);
    int Send(std::string& frame) override;
    int ClosePort() override;

    // At the start of an operation: the client reconnects once when the connection is closed;
    // the server takes the terminal's new connection, waiting up to the connect time-out when
    // there is none.
    void PrepareOperation();

    const TcpSettings& Settings() const { return settings_; }
    // Where the till connects, or where it listens.
    const std::string& Endpoint() const { return PortName(); }
    bool Connected();

  private:
    bool connectOnce();
    void adopt(std::unique_ptr<platform::SocketLine> line);
    // Turns away every connection waiting on the listener while a terminal is connected.
    void refuseWaiting();
    void noteDrop();
    void traceFailure(const platform::SocketFailure& f, const std::string& where);

    TcpSettings settings_;
    platform::SocketLine* socket_ = nullptr;  // the line in place, owned by the base
    platform::SocketListener listener_;
    bool dropLogged_ = false;
    bool closed_ = false;
};

#endif
