// The terminal's end of a TCP connection on loopback: it listens for the till (the till is the
// client) or connects to the till's port (the till is the server).
#ifndef VESKA_TOOLS_PEER_TCPEND_H
#define VESKA_TOOLS_PEER_TCPEND_H

#include <string>

namespace peer {

class TcpEnd {
  public:
    enum class Role { Listen, Connect };
    // Listen: binds host:port now (port 0 takes a free one, see port()).
    // Connect: connects to host:port when establish() is called.
    TcpEnd(Role role, const std::string& host = "127.0.0.1", int port = 0);
    ~TcpEnd();
    TcpEnd(const TcpEnd&) = delete;
    TcpEnd& operator=(const TcpEnd&) = delete;

    bool ok() const { return role_ == Role::Connect || listenFd_ >= 0; }
    int port() const { return port_; }
    const std::string& host() const { return host_; }
    // Accepts the till's connection, or connects to the till (trying again until the till
    // listens), within timeoutMs. A connection already up is kept.
    bool establish(int timeoutMs);
    int fd() const { return fd_; }
    // The connection ends with a FIN; close() of a listening end also stops listening.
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
};

}  // namespace peer

#endif
