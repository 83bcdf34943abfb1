/*
 * Runs a connection as a chain of asynchronous steps: run() registers the session, read() waits
 * for a request, onRead() answers it or hands the socket over, and send() leads back to read() or
 * on to drain() and close(). Each pending step holds a shared_ptr to the session while the server
 * keeps a weak one, so the session lives as long as a step is pending and unregisters itself when
 * destroyed. The handlers share the parser, buffer and response without a lock, which relies on
 * the single io_context thread.
 */
#include "tools/bridge/HttpSession.h"

#include <boost/beast/websocket.hpp>

#include "tools/bridge/EventSocket.h"

namespace bridge {

namespace {

// The query is cut off so that it stays out of the log: "/a?x=1" gives "/a". Without a '?', find()
// returns npos and the limit of 200 characters applies.
std::string pathOf(beast::string_view target) {
    const std::string t(target);
    return t.substr(0, std::min(t.find('?'), size_t{200}));
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, Server& server)
    : stream_(std::move(socket)), server_(server) {}

HttpSession::~HttpSession() {
    server_.remove(id_);
}

// Registration needs shared_from_this(), which works only once a shared_ptr owns the session, so
// it cannot be done in the constructor.
void HttpSession::run() {
    id_ = server_.add(shared_from_this());
    read();
}

void HttpSession::close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
}

void HttpSession::read() {
    // A parser serves one message, so each request gets a new one. buffer_ is kept, because it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits().maxHeaderBytes));
    parser_->body_limit(server_.limits().maxBodyBytes);
    readingSince_ = std::chrono::steady_clock::now();
    // One deadline covers the whole request, header and body; bytes trickling in do not extend it.
    stream_.expires_after(std::chrono::seconds(server_.limits().idleSeconds));
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void HttpSession::onRead(beast::error_code ec) {
    // Unset before anything is answered, so that makeRoom() does not pick this connection while
    // its response is being written.
    readingSince_.reset();
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || server_.stopping())
        return close();
    if (ec) {
        // What can be answered is; the connection is not trusted for another request.
        Request shown;
        shown.version(11);
        if (ec == http::error::body_limit)
            return send(Api::Error(shown, http::status::payload_too_large,
                                   "the body is larger than " +
                                       std::to_string(server_.limits().maxBodyBytes) + " bytes"),
                        true);
        if (ec == http::error::header_limit)
            return send(Api::Error(shown, http::status::request_header_fields_too_large,
                                   "the header is too large"),
                        true);
        // Comparing categories catches the HTTP parser's other errors at once; socket errors
        // belong to other categories and fall through to a plain close.
        if (ec.category() == http::make_error_code(http::error::bad_target).category())
            return send(Api::Error(shown, http::status::bad_request, "not an HTTP/1.1 request"),
                        true);
        return close();
    }
    Request request = parser_->release();
    if (websocket::is_upgrade(request)) {
        Response refusal;
        uint64_t after = 0;
        bool subprotocol = false;
        TerminalHost* host = server_.api().admitEvents(request, &refusal, &after, &subprotocol);
        if (host == nullptr) {
            LogLine("GET " + pathOf(request.target()) + " (WebSocket) " +
                    std::to_string(refusal.result_int()));
            return send(std::move(refusal), true);
        }
        // The deadline belongs to this stream and must not outlast the handover. Afterwards the
        // session has no step pending, so it is destroyed once this handler returns.
        stream_.expires_never();
        auto socket = std::make_shared<EventSocket>(stream_.release_socket(), server_, *host, after,
                                                    subprotocol);
        socket->start(std::move(request));
        return;
    }
    Response response = server_.api().handle(request);
    LogLine(std::string(request.method_string()) + " " + pathOf(request.target()) + " " +
            std::to_string(response.result_int()));
    const bool keepAlive = request.keep_alive();
    response.keep_alive(keepAlive);
    send(std::move(response), !keepAlive);
}

void HttpSession::send(Response response, bool closeAfter) {
    if (closeAfter) response.keep_alive(false);
    // async_write refers to the message until it completes, so the response lives in a member and
    // is released in the handler.
    response_ = std::make_shared<Response>(std::move(response));
    stream_.expires_after(std::chrono::seconds(server_.limits().idleSeconds));
    http::async_write(stream_, *response_,
                      [self = shared_from_this(), closeAfter](beast::error_code ec, std::size_t) {
                          self->response_.reset();
                          if (ec) return self->close();
                          if (closeAfter) return self->drain();
                          self->read();
                      });
}

void HttpSession::drain() {
    // Closing with the rest of a refused body unread would reset the connection and could
    // lose the answer on its way: the peer reads it, then the rest is read and dropped.
    if (!draining_) {
        // The flag keeps the two-second deadline from being renewed on each pass, so a peer that
        // keeps sending cannot prolong the drain.
        draining_ = true;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        // However much more comes.
        stream_.expires_after(std::chrono::seconds(2));
    }
    // Dropping what the last pass read keeps memory bounded however much arrives. The loop ends
    // with an error, either end of file or the deadline.
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16 * 1024),
                            [self = shared_from_this()](beast::error_code e, std::size_t) {
                                if (e) return self->close();
                                self->drain();
                            });
}

}  // namespace bridge
