/*
 * Streams one terminal's events to one WebSocket client and answers its small JSON requests. After
 * start has accepted the upgrade, two chains run side by side: read and onRead take client
 * messages one at a time, while pump moves new events from the terminal's log into queue_, which
 * write empties one frame at a time. sent_ is the number up to which events have been queued, and
 * closing_ stops further output once a close has begun. Each pending operation holds a shared
 * pointer to the object, which keeps it alive until the handlers are done.
 */
#include "tools/bridge/EventSocket.h"

namespace bridge {

namespace {
// A client that reads slower than this many events behind is closed, not queued for ever.
constexpr size_t kMaxQueued = 10000;
// Bounds incoming messages only; the events sent out may be longer.
constexpr size_t kMaxMessage = 4096;
}  // namespace

EventSocket::EventSocket(tcp::socket socket, Server& server, TerminalHost& host, uint64_t after,
                         bool subprotocol)
    : ws_(std::move(socket)),
      server_(server),
      host_(host),
      sent_(after),
      subprotocol_(subprotocol) {}

EventSocket::~EventSocket() {
    // An id of 0 means the server never took this socket in, so there is nothing to remove.
    if (id_ != 0) server_.removeSocket(id_);
}

// The object must already be owned by a shared_ptr, or shared_from_this throws; that is why this
// work is not in the constructor.
void EventSocket::start(Request request) {
    if (!server_.addSocket(shared_from_this(), &id_)) {
        // Answered as HTTP: the upgrade is refused.
        id_ = 0;
        // Held by a shared_ptr that the handler captures, because async_write only refers to the
        // response and returns before it is sent.
        auto response = std::make_shared<Response>(Api::Error(
            request, http::status::service_unavailable, "too many event streams; try later"));
        response->keep_alive(false);
        http::async_write(ws_.next_layer(), *response,
                          [self = shared_from_this(), response](beast::error_code, std::size_t) {
                              beast::error_code ec;
                              self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_both,
                                                                       ec);
                              self->ws_.next_layer().close();
                          });
        return;
    }
    websocket::stream_base::timeout timeouts =
        websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Pings find a client that went away without closing.
    timeouts.idle_timeout = std::chrono::seconds(server_.limits().idleSeconds);
    // A quiet but living client answers the ping, which counts as activity, so only one that has
    // gone silent runs into the idle timeout.
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kMaxMessage);
    const bool named = subprotocol_;
    ws_.set_option(websocket::stream_base::decorator([named](websocket::response_type& r) {
        r.set(http::field::server, "veska-bridge");
        // Set only when the client offered it: a client has to fail the handshake if the answer
        // names a subprotocol it did not ask for.
        if (named) r.set(http::field::sec_websocket_protocol, "veska.v1");
    }));
    LogLine("GET " + std::string(request.target().substr(0, request.target().find('?'))) +
            " (WebSocket) 101");
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return;
        self->open_ = true;
        self->pump();
        self->read();
    });
}

// Before the handshake is done, or on a second call, the connection is cut at once; otherwise the
// client gets a closing handshake with "going away".
void EventSocket::close() {
    if (!open_ || closing_) {
        beast::error_code ec;
        ws_.next_layer().close();
        return;
    }
    closing_ = true;
    ws_.async_close(websocket::close_code::going_away,
                    [self = shared_from_this()](beast::error_code) {});
}

void EventSocket::pump() {
    // A call before the accept finishes loses nothing: sent_ has not moved, and the accept handler
    // pumps again.
    if (!open_ || closing_) return;
    bool gap = false;
    uint64_t last = sent_;
    std::vector<std::string> events = host_.events().after(sent_, &gap, &last);
    // Queued ahead of the events and before sent_ moves, so the client reads the number it really
    // had: with sent_ at 5 and 9 the oldest kept, it gets a gap after 5, then 9 onwards.
    if (gap)
        queue(Dump({{"type", "gap"},
                    {"terminal", host_.config().name},
                    {"after", sent_},
                    {"note", "events were dropped; read the operations by id"}}));
    sent_ = last;
    for (std::string& e : events) queue(std::move(e));
}

void EventSocket::queue(std::string text) {
    if (closing_) return;
    if (queue_.size() >= kMaxQueued)
        return refuse(websocket::close_code::try_again_later, "too slow");
    queue_.push_back(std::move(text));
    // Beast allows one write at a time; while one is running, its handler goes on to the new text.
    if (!writing_) write();
}

void EventSocket::write() {
    if (queue_.empty() || closing_) {
        writing_ = false;
        return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) {
                            self->writing_ = false;
                            return;
                        }
                        // net::buffer points at the front text without copying it, so the pop
                        // waits for the write to finish.
                        self->queue_.pop_front();
                        self->write();
                    });
}

void EventSocket::read() {
    // async_read appends to the buffer, so without this the next message would be parsed together
    // with the last.
    buffer_.clear();
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->onRead(ec);
    });
}

void EventSocket::refuse(websocket::close_code code, const char* why) {
    if (closing_) return;
    closing_ = true;
    queue_.clear();
    ws_.async_close(websocket::close_reason(code, why),
                    [self = shared_from_this()](beast::error_code) {});
}

void EventSocket::onRead(beast::error_code ec) {
    // Beast itself closes on a bad frame (1002) and a message too large (1009).
    if (ec) return;
    if (!ws_.got_text()) return refuse(websocket::close_code::unknown_data, "text frames only");
    // Parses without exceptions; bad text comes back as a discarded value, tested next.
    const Json message = Json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return refuse(websocket::close_code::bad_payload, "not a JSON object");
    const std::string type = message.value("type", "");
    if (type == "replay") {
        const Json after = message.value("after", Json());
        // Refuses a missing number, -1 and 1.5 alike.
        if (!after.is_number_unsigned())
            return refuse(websocket::close_code::bad_payload, "replay: after is a sequence number");
        // May move backwards: with 40 already sent, a replay after 25 queues 26 onwards again.
        sent_ = after.get<uint64_t>();
        pump();
    } else if (type == "ping") {
        queue(Dump({{"type", "pong"}, {"last_seq", host_.events().last()}}));
    } else {
        // Unlike the malformed messages above, an unknown type is answered and the stream stays
        // open.
        queue(Dump({{"type", "error"}, {"error", "unknown message type '" + type + "'"}}));
    }
    read();
}

}  // namespace bridge
