/*
 * Accepts connections in a loop, with each accept arming the next, and keeps weak references to
 * the sessions and sockets, which own themselves through their pending operations. Both maps draw
 * ids from one counter and are touched only on the io_context thread, so wake() and stop() post
 * their work there. One timer serves both the pause after a failed accept and the deadline at
 * shutdown.
 */
#include "tools/bridge/Server.h"

#include <cstdio>

#include "tools/bridge/EventSocket.h"
#include "tools/bridge/HttpSession.h"

namespace bridge {

void LogLine(const std::string& text) {
    std::fprintf(stderr, "veska-bridge: %s\n", text.c_str());
}

Server::Server(net::io_context& io, const Config& config, Api& api)
    : io_(io), config_(config), api_(api), acceptor_(io), retry_(io) {}

unsigned short Server::listen() {
    const tcp::endpoint endpoint(net::ip::make_address(config_.address), config_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    accept();
    // The port is read back from the socket because a configured port of 0 lets the system choose
    // one.
    return acceptor_.local_endpoint().port();
}

void Server::accept() {
    // The handler captures a plain this, so the server must outlive the pending operations of the
    // io_context.
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket s) {
        if (stopping_) return;
        if (ec) {
            // Out of descriptors, say: wait a little rather than spin on the error.
            LogLine("accept: " + ec.message());
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](beast::error_code) {
                if (!stopping_) accept();
            });
            return;
        }
        if (sessions_.size() >= config_.limits.maxConnections) makeRoom();
        std::make_shared<HttpSession>(std::move(s), *this)->run();
        accept();
    });
}

void Server::makeRoom() {
    // The connection that has waited longest for a request goes; one being answered stays.
    uint64_t idlest = 0;
    std::chrono::steady_clock::time_point since{};
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto session = it->second.lock();
        if (!session) {
            it = sessions_.erase(it);
            continue;
        }
        const auto reading = session->readingSince();
        // Ids start at 1, so 0 can mean that none was found yet. Sessions with no reading time are
        // passed over.
        if (reading && (idlest == 0 || *reading < since)) {
            idlest = it->first;
            since = *reading;
        }
        ++it;
    }
    if (idlest == 0) return;
    if (auto session = sessions_[idlest].lock()) session->close();
    // Erased at once, so that the count drops before the new session is added; the session's own
    // remove() later finds nothing, which is harmless.
    sessions_.erase(idlest);
}

uint64_t Server::add(const std::shared_ptr<HttpSession>& session) {
    const uint64_t id = next_++;
    sessions_[id] = session;
    return id;
}

void Server::remove(uint64_t id) {
    sessions_.erase(id);
}

bool Server::addSocket(const std::shared_ptr<EventSocket>& socket, uint64_t* id) {
    // Expired entries are cleared first so that they do not count against the limit.
    for (auto it = sockets_.begin(); it != sockets_.end();)
        it = it->second.expired() ? sockets_.erase(it) : std::next(it);
    if (sockets_.size() >= config_.limits.maxWebSockets) return false;
    *id = next_++;
    sockets_[*id] = socket;
    return true;
}

void Server::removeSocket(uint64_t id) {
    sockets_.erase(id);
    // The last one closed: nothing left to wait for.
    if (stopping_ && sockets_.empty()) retry_.cancel();
}

void Server::wake(const TerminalHost* host) {
    // The host pointer is only compared, not dereferenced, here. Locking the weak reference keeps
    // the socket alive during pump().
    net::post(io_, [this, host] {
        for (auto& [id, weak] : sockets_)
            if (auto socket = weak.lock())
                if (&socket->host() == host) socket->pump();
    });
}

void Server::stop() {
    net::post(io_, [this] {
        // Set before anything is closed, so that an accept or retry handler still to run sees it
        // and does not start another accept.
        stopping_ = true;
        beast::error_code ec;
        acceptor_.close(ec);
        for (auto& [id, weak] : sessions_)
            if (auto s = weak.lock()) s->close();
        for (auto& [id, weak] : sockets_)
            if (auto s = weak.lock()) s->close();
        for (auto it = sockets_.begin(); it != sockets_.end();)
            it = it->second.expired() ? sockets_.erase(it) : std::next(it);
        if (sockets_.empty()) return;
        // A client that never answers the close does not hold the service up.
        retry_.expires_after(std::chrono::seconds(2));
        retry_.async_wait([this](beast::error_code waited) {
            // An error means that removeSocket() cancelled the wait after the last socket closed,
            // and the loop may end by itself. Only a full two seconds force it to stop.
            if (!waited) io_.stop();
        });
    });
}

}  // namespace bridge
