#include "tools/peer/TcpEnd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace peer {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(const std::string& host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    return a;
}

void noDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

TcpEnd::TcpEnd(Role role, const std::string& host, int port)
    : role_(role), host_(host), port_(port) {
    if (role_ != Role::Listen) return;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(host_, port_);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

TcpEnd::~TcpEnd() {
    close();
    stopListening();
}

bool TcpEnd::establish(int timeoutMs) {
    if (fd_ >= 0) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return ms.count() > 0 ? static_cast<int>(ms.count()) : 0;
    };
    if (role_ == Role::Listen) {
        if (listenFd_ < 0) return false;
        struct pollfd p {
            listenFd_, POLLIN, 0
        };
        if (poll(&p, 1, left()) <= 0) return false;
        fd_ = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd_ >= 0) noDelay(fd_);
        return fd_ >= 0;
    }
    for (;;) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(host_, port_);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            noDelay(fd);
            fd_ = fd;
            return true;
        }
        ::close(fd);
        if (left() == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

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
        if (std::fscanf(range, "%d %d", &low, &high) == 2 && low > 2048) first = low;
        std::fclose(range);
    }
    std::random_device random;
    std::uniform_int_distribution<int> pick(1024, first - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        TcpEnd probe(Role::Listen, "127.0.0.1", pick(random));
        if (probe.listenFd_ >= 0) return probe.port();
    }
    TcpEnd probe(Role::Listen);
    return probe.port();
}

}  // namespace peer
