/*
 * Holds one TCP connection to the till, made by accepting or by connecting according to the role.
 * The constructor binds the port only for the listening role; establish() then brings up the
 * connection, and after close() or reset() it can be called again for the next one. The listening
 * socket and the connection are separate descriptors, with -1 meaning none, so ending one leaves
 * the other alone. Waits can be cut short through a second descriptor that becomes readable.
 */
#include "tools/peer/TcpEnd.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace peer {

namespace {

using Clock = std::chrono::steady_clock;

// Turns off Nagle's algorithm, so that a short frame leaves at once instead of waiting for the
// previous one's acknowledgement.
void noDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string nameOf(const sockaddr_storage& ss) {
    char host[INET6_ADDRSTRLEN] = "?";
    if (ss.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(a->sin_port));
    }
    // Families other than AF_INET are read as IPv6; the brackets keep the address's own colons
    // apart from the port.
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(a->sin6_port));
}

// The numeric address host:port, IPv4 or IPv6; false when host is neither.
bool numeric(const std::string& host, int port, sockaddr_storage& ss, socklen_t& len) {
    ss = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
    // inet_pton takes numeric addresses only and looks up no names: "localhost" ends in false.
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Waits until fd is readable (true), or stopFd is, or the time is up (false).
bool readable(int fd, int stopFd, int ms) {
    struct pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const nfds_t n = stopFd >= 0 ? 2 : 1;
    for (;;) {
        const int r = poll(p, n, ms);
        if (r < 0 && errno == EINTR) continue;
        // When both descriptors are ready, the stop wins and the result is false.
        return r > 0 && (n < 2 || p[1].revents == 0);
    }
}

// Tries the resolver's addresses in order until one connects, closing the sockets that failed.
// Returns the connected descriptor, which the caller then owns, or -1.
int connectTo(const std::string& host, int port) {
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return -1;
    int connected = -1;
    for (auto* ai = list; ai != nullptr && connected < 0; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd >= 0 && connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
            connected = fd;
        else if (fd >= 0)
            ::close(fd);
    }
    freeaddrinfo(list);
    return connected;
}

}  // namespace

bool SplitEndpoint(const std::string& text, std::string& host, int& port) {
    // The last colon splits the text, so "::1:5000" gives host "::1" and port 5000, as
    // "[::1]:5000" does once its brackets are removed. An empty host or port is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    char* end = nullptr;
    // The whole rest must be a number from 1 to 65535: "80x", "0" and "65536" are refused. host
    // has already been written by then, so on false its value is not to be used.
    const long p = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || p <= 0 || p > 65535) return false;
    port = static_cast<int>(p);
    return true;
}

TcpEnd::TcpEnd(Role role, const std::string& host, int port, bool refuse)
    : role_(role), host_(host), port_(port) {
    // The connecting role opens nothing yet; its address is first used in establish().
    if (role_ != Role::Listen) return;
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (!numeric(host_, port_, ss, len)) {
        error_ = "cannot listen on " + host_ + ": not a numeric address";
        return;
    }
    listenFd_ = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Lets the port be bound again while connections of an earlier listener are still in
    // TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 ||
        (!refuse && ::listen(listenFd_, 4) != 0)) {
        error_ = "cannot listen on port " + std::to_string(port_) + ": " + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    // Asks the system for the bound address, because with port 0 the real number is known only
    // after bind.
    len = sizeof ss;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ss.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port)
                                    : ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

TcpEnd::~TcpEnd() {
    close();
    stopListening();
}

bool TcpEnd::establish(int timeoutMs, int stopFd, int retryMs) {
    if (fd_ >= 0) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Time left in poll's terms: -1 waits without limit, 0 means the time is up. A negative
    // timeoutMs is answered before the deadline is looked at, which would already lie in the past.
    auto left = [&] {
        if (timeoutMs < 0) return -1;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return ms.count() > 0 ? static_cast<int>(ms.count()) : 0;
    };
    if (role_ == Role::Listen) {
        if (listenFd_ < 0 || !readable(listenFd_, stopFd, left())) return false;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        fd_ = accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
        if (fd_ < 0) return false;
        noDelay(fd_);
        peer_ = nameOf(ss);
        return true;
    }
    for (;;) {
        const int fd = connectTo(host_, port_);
        if (fd >= 0) {
            noDelay(fd);
            fd_ = fd;
            peer_ = (host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_) + ":" +
                    std::to_string(port_);
            return true;
        }
        // Checked after the attempt, so a timeoutMs of 0 still tries once. With retryMs 10 and 4
        // ms left, the pause is 4 ms and one more attempt follows.
        const int remaining = left();
        if (remaining == 0) return false;
        const int pause = remaining < 0 ? retryMs : std::min(retryMs, remaining);
        // The pause is spent waiting on stopFd, so a stop ends it at once instead of after
        // retryMs.
        if (stopFd >= 0) {
            if (readable(stopFd, -1, pause)) return false;
        } else {
            poll(nullptr, 0, pause);
        }
    }
}

// Setting fd_ to -1 makes a second close do nothing and lets establish() take the next connection.
void TcpEnd::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

void TcpEnd::reset() {
    if (fd_ < 0) return;
    // A zero linger time turns the close into a reset.
    struct linger l {
        1, 0
    };
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
}

void TcpEnd::stopListening() {
    if (listenFd_ < 0) return;
    ::close(listenFd_);
    listenFd_ = -1;
}

// Below the range the system gives to bind(0) and to outgoing connections: a port given back
// by the probe is not handed to another process's connection before the test binds it again,
// and tests running side by side pick the same one only by a rare chance.
int TcpEnd::FreePort() {
    int first = 32768;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        int low = 0, high = 0;
        // A low bound above 2048 leaves at least 1025 ports to pick from: 32768 gives 1024 to
        // 32767. Otherwise, or when the file cannot be read, 32768 is assumed.
        if (std::fscanf(range, "%d %d", &low, &high) == 2 && low > 2048) first = low;
        std::fclose(range);
    }
    std::random_device random;
    std::uniform_int_distribution<int> pick(1024, first - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Binding and listening proves the port free at this moment; the probe gives it back when
        // it goes out of scope at the return.
        TcpEnd probe(Role::Listen, "127.0.0.1", pick(random));
        if (probe.listenFd_ >= 0) return probe.port();
    }
    // After 100 ports in use, the system chooses one itself through port 0.
    TcpEnd probe(Role::Listen);
    return probe.port();
}

}  // namespace peer
