// A WebSocket that streams one terminal's events: on opening, the events after the number the
// client saw (a reconnecting page misses nothing), then each as it comes. The client may send
// {"type": "replay", "after": N} and {"type": "ping"}; a binary frame, a text that is not JSON
// or a message over 4 KiB closes the socket with the code that says so.
#ifndef VESKA_TOOLS_BRIDGE_EVENTSOCKET_H
#define VESKA_TOOLS_BRIDGE_EVENTSOCKET_H

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <string>

#include "tools/bridge/Server.h"

namespace bridge {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

class EventSocket : public std::enable_shared_from_this<EventSocket> {
  public:
    EventSocket(tcp::socket socket, Server& server, TerminalHost& host, uint64_t after,
                bool subprotocol);
    ~EventSocket();
    void start(Request request);
    // Sends what the terminal logged since the last event sent.
    void pump();
    const TerminalHost& host() const { return host_; }
    void close();

  private:
    void read();
    void onRead(beast::error_code ec);
    void refuse(websocket::close_code code, const char* why);
    void queue(std::string text);
    void write();

    websocket::stream<beast::tcp_stream> ws_;
    Server& server_;
    TerminalHost& host_;
    uint64_t sent_;
    bool subprotocol_;
    uint64_t id_ = 0;
    bool open_ = false;
    bool closing_ = false;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool writing_ = false;
};

}  // namespace bridge

#endif
