#include "tools/sim/TcpLine.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Pause between two connection attempts to a register that does not listen yet.
constexpr int kRetryMs = 200;

std::string nameOf(const sockaddr_storage& ss) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (ss.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a->sin6_port));
}

void noDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Waits up to ms for fd to become readable; false when stopFd did first.
bool waitReadable(int fd, int stopFd, int ms) {
    struct pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int n = stopFd >= 0 ? 2 : 1;
    for (;;) {
        int r = poll(p, static_cast<nfds_t>(n), ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        return n < 2 || p[1].revents == 0;
    }
}

}  // namespace

bool SplitEndpoint(const std::string& text, std::string& host, int& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    char* end = nullptr;
    long p = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || p <= 0 || p > 65535) return false;
    port = static_cast<int>(p);
    return true;
}

std::unique_ptr<TcpLine> TcpLine::Listen(int port, Fault fault, std::string& error) {
    std::unique_ptr<TcpLine> line(new TcpLine());
    line->fault_ = fault;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // Refusing: the port is bound, so that nothing else takes it, but not listened on.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (fault != Fault::Refuse && ::listen(fd, 4) != 0)) {
        error = "cannot listen on port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    line->listen_ = fd;
    line->port_ = ntohs(a.sin_port);
    line->path_ = "0.0.0.0:" + std::to_string(line->port_);
    return line;
}

std::unique_ptr<TcpLine> TcpLine::Connect(const std::string& host, int port, std::string& error) {
    std::unique_ptr<TcpLine> line(new TcpLine());
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return nullptr;
    }
    freeaddrinfo(list);
    line->host_ = host;
    line->port_ = port;
    line->path_ = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                  std::to_string(port);
    return line;
}

TcpLine::~TcpLine() {
    close();
    if (listen_ >= 0) ::close(listen_);
}

bool TcpLine::awaitPeer(int stopFd) {
    if (conn_ >= 0) return true;
    if (listen_ >= 0) {
        if (fault_ == Fault::Refuse) {
            waitReadable(stopFd, -1, -1);
            return false;
        }
        if (!waitReadable(listen_, stopFd, -1)) return false;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        conn_ = accept4(listen_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
        if (conn_ < 0) return false;
        peer_ = nameOf(ss);
        noDelay(conn_);
        return true;
    }
    for (;;) {
        struct addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        struct addrinfo* list = nullptr;
        if (getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &list) == 0) {
            for (auto* ai = list; ai != nullptr && conn_ < 0; ai = ai->ai_next) {
                int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
                if (fd >= 0 && connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
                    conn_ = fd;
                    noDelay(conn_);
                    peer_ = path_;
                } else if (fd >= 0) {
                    ::close(fd);
                }
            }
            freeaddrinfo(list);
        }
        if (conn_ >= 0) return true;
        struct pollfd p {
            stopFd, POLLIN, 0
        };
        if (poll(&p, 1, kRetryMs) > 0) return false;
    }
}

void TcpLine::close() {
    if (conn_ < 0) return;
    ::close(conn_);
    conn_ = -1;
}

void TcpLine::reset() {
    if (conn_ < 0) return;
    struct linger l {
        1, 0
    };
    setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
}

}  // namespace sim
