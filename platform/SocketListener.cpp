/*
 * Opens a non-blocking listening TCP socket and hands accepted connections to the caller as
 * SocketLines it owns. listen() tries the resolved addresses until one binds, then records the
 * descriptor and port that accept() and close() rely on. Both may be called when nothing is
 * listening.
 */
#include "platform/SocketListener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Connections the kernel completes while the till is busy; past one terminal they are refused
// on accept anyway.
constexpr int kBacklog = 4;

// Asks the kernel, since a bind to port 0 leaves the choice to it; 0 means the query failed. ntohs
// undoes network order: bytes 1F 90 give 8080.
int boundPort(int fd) {
    struct sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) != 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<struct sockaddr_in*>(&ss)->sin_port);
    return ntohs(reinterpret_cast<struct sockaddr_in6*>(&ss)->sin6_port);
}

}  // namespace

SocketListener::~SocketListener() {
    close();
}

bool SocketListener::listen(const std::string& address, int port, SocketFailure& failure) {
    // fd_ must be -1 before the loop, because fd_ >= 0 afterwards means success.
    close();
    failure = SocketFailure{};
    struct addrinfo* list =
        SocketLine::Resolve(address.empty() ? "0.0.0.0" : address, port, AI_PASSIVE, failure);
    if (list == nullptr) return false;
    int error = 0;
    for (const struct addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        int fd =
            socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // A till restarted right after a crash gets its port back at once.
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0) {
            fd_ = fd;
            port_ = boundPort(fd);
            break;
        }
        // Saved before ::close can overwrite errno; the last failure is the one reported.
        error = errno;
        ::close(fd);
    }
    freeaddrinfo(list);
    if (fd_ >= 0) return true;
    failure.kind = SocketFailure::Kind::Other;
    failure.error = error;
    failure.reason = std::strerror(error);
    return false;
}

std::unique_ptr<SocketLine> SocketListener::accept(int timeoutMs) {
    if (fd_ < 0) return nullptr;
    struct pollfd p {
        fd_, POLLIN, 0
    };
    int r;
    do {
        r = poll(&p, 1, timeoutMs > 0 ? timeoutMs : 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return nullptr;
    // The listener is non-blocking, so a connection that vanished after poll yields nullptr, not a
    // stall.
    int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketLine>(fd);
}

void SocketListener::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

}  // namespace platform
