// The bridge's network side on Boost.Asio and Boost.Beast: it accepts HTTP/1.1 connections on
// a loopback address, bounded in number (the idlest one is closed for a new one, so that idle
// connections never lock the till out), with time-outs on idle ones, and turns WebSocket
// upgrades into event streams. Everything here runs on the one thread that runs the
// io_context; terminals tell of their events through wake().
#ifndef VESKA_TOOLS_BRIDGE_SERVER_H
#define VESKA_TOOLS_BRIDGE_SERVER_H

#include <boost/asio.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tools/bridge/Api.h"
#include "tools/bridge/Config.h"

namespace bridge {

namespace net = boost::asio;
using tcp = net::ip::tcp;

class HttpSession;
class EventSocket;

class Server {
  public:
    Server(net::io_context& io, const Config& config, Api& api);

    // Binds and listens; throws boost::system::system_error. The port it listens on.
    unsigned short listen();
    void stop();
    // From any thread: the terminal has new events for its sockets.
    void wake(const TerminalHost* host);

    // For the sessions.
    Api& api() { return api_; }
    const Limits& limits() const { return config_.limits; }
    uint64_t add(const std::shared_ptr<HttpSession>& session);
    void remove(uint64_t id);
    // A WebSocket for host; false when there are as many as allowed.
    bool addSocket(const std::shared_ptr<EventSocket>& socket, uint64_t* id);
    void removeSocket(uint64_t id);
    bool stopping() const { return stopping_; }

  private:
    void accept();
    void makeRoom();

    net::io_context& io_;
    const Config& config_;
    Api& api_;
    tcp::acceptor acceptor_;
    net::steady_timer retry_;
    uint64_t next_ = 1;
    std::map<uint64_t, std::weak_ptr<HttpSession>> sessions_;
    std::map<uint64_t, std::weak_ptr<EventSocket>> sockets_;
    bool stopping_ = false;
};

// A few words per request on standard error, for journald: never a body, never a token.
void LogLine(const std::string& text);

}  // namespace bridge

#endif
