// The terminal's end of a TCP connection with the till, for the tests' peer and the simulator
// alike: it listens for the till (the till is the client) or connects to the till's port (the
// till is the server), and takes or makes the next connection when one ends.
#ifndef VESKA_TOOLS_PEER_TCPEND_H
#define VESKA_TOOLS_PEER_TCPEND_H

#include <string>

namespace peer {

class TcpEnd {
  public:
    enum class Role { Listen, Connect };
    // Listen: binds host:port now (port 0 takes a free one, see port()); with refuse, the port
    // is bound, so that nothing else takes it, but not listened on: every connection is refused.
    // Connect: connects to host:port (a name, IPv4 or IPv6) when establish() is called.
    TcpEnd(Role role, const std::string& host = "127.0.0.1", int port = 0, bool refuse = false);
    ~TcpEnd();
    TcpEnd(const TcpEnd&) = delete;
    TcpEnd& operator=(const TcpEnd&) = delete;

    bool ok() const { return role_ == Role::Connect || listenFd_ >= 0; }
    // Why the end could not listen, when !ok().
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    const std::string& host() const { return host_; }
    // Accepts the till's connection, or connects to the till (trying again every retryMs until
    // the till listens), within timeoutMs (-1: no limit) or until stopFd becomes readable. A
    // connection already up is kept.
    bool establish(int timeoutMs, int stopFd = -1, int retryMs = 10);
    int fd() const { return fd_; }
    // The far end of the connection ("127.0.0.1:40112", "[::1]:40112"), once established.
    const std::string& peer() const { return peer_; }
    // The connection ends with a FIN.
    void close();
    // The connection ends with a reset (RST).
    void reset();
    // Stops listening: connections to the port are refused from here on.
    void stopListening();

    // A port on loopback that nothing listens on now.
    static int FreePort();

  private:
    Role role_;
    std::string host_;
    int port_;
    int listenFd_ = -1;
    int fd_ = -1;
    std::string peer_;
    std::string error_;
};

// "HOST:PORT" (or "[V6]:PORT") into its parts; false when it is not of that form.
bool SplitEndpoint(const std::string& text, std::string& host, int& port);

}  // namespace peer

#endif
