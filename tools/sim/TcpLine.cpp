/*
 * Gives the simulator a TCP line that keeps one TcpEnd while connections come and go. The
 * factories set up the role and report a failure through error with a null result; the connection
 * itself is then obtained from awaitPeer, again after each close or reset. The Refuse fault shows
 * in both stages: the end is built for it, and awaitPeer then does nothing but wait for stopFd.
 */
#include "tools/sim/TcpLine.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace sim {

namespace {

// Pause between two connection attempts to a register that does not listen yet.
constexpr int kRetryMs = 200;

}  // namespace

std::unique_ptr<TcpLine> TcpLine::Listen(int port, Fault fault, std::string& error) {
    std::unique_ptr<TcpLine> line(new TcpLine());
    line->fault_ = fault;
    line->end_ = std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Listen, "0.0.0.0", port,
                                                fault == Fault::Refuse);
    if (!line->end_->ok()) {
        error = line->end_->error();
        return nullptr;
    }
    // Port 0 asks for a free port, so the real number is read back from the end.
    line->path_ = "0.0.0.0:" + std::to_string(line->end_->port());
    return line;
}

std::unique_ptr<TcpLine> TcpLine::Connect(const std::string& host, int port, std::string& error) {
    // A name that does not resolve is a bad command line, not a register that is not up yet.
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return nullptr;
    }
    // The lookup was only a check: the end is given the name, not these addresses.
    freeaddrinfo(list);
    std::unique_ptr<TcpLine> line(new TcpLine());
    line->end_ = std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Connect, host, port);
    // A colon in the host marks an IPv6 address, bracketed to keep the port apart: ::1 with 5000
    // gives [::1]:5000.
    line->path_ = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                  std::to_string(port);
    return line;
}

TcpLine::~TcpLine() = default;

bool TcpLine::awaitPeer(int stopFd) {
    if (fault_ == Fault::Refuse) {
        struct pollfd p {
            stopFd, POLLIN, 0
        };
        poll(&p, 1, -1);
        return false;
    }
    return end_->establish(-1, stopFd, kRetryMs);
}

void TcpLine::close() {
    end_->close();
}

void TcpLine::reset() {
    end_->reset();
}

}  // namespace sim
