// One HTTP/1.1 connection: requests read with bounded headers and body, each answered by the
// Api, kept alive until idle too long; a WebSocket upgrade is handed to an EventSocket.
#ifndef VESKA_TOOLS_BRIDGE_HTTPSESSION_H
#define VESKA_TOOLS_BRIDGE_HTTPSESSION_H

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <optional>

#include "tools/bridge/Server.h"

namespace bridge {

namespace beast = boost::beast;

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(tcp::socket socket, Server& server);
    ~HttpSession();
    void run();
    // Waiting for a request since then; unset while one is handled or written.
    std::optional<std::chrono::steady_clock::time_point> readingSince() const {
        return readingSince_;
    }
    // Closed by the server: for room, or at the end.
    void close();

  private:
    void read();
    void onRead(beast::error_code ec);
    void send(Response response, bool close);
    void drain();

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Server& server_;
    uint64_t id_ = 0;
    std::optional<std::chrono::steady_clock::time_point> readingSince_;
    std::shared_ptr<Response> response_;
    bool draining_ = false;
};

}  // namespace bridge

#endif
