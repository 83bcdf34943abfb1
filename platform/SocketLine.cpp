/*
 * Carries bytes over one non-blocking TCP socket, with poll supplying the waits. Connect()
 * resolves the host, tries its addresses in turn under one deadline and wraps the first that
 * answers. Reading, writing, purging and probing each notice when the far end is gone and record
 * it through lose(), after which they leave the descriptor alone until close() releases it.
 * Deadlines are absolute monotonic times, so a wait broken by a signal resumes with what is left.
 */
#include "platform/SocketLine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/Clock.h"

namespace platform {

namespace {

// A half-open connection (terminal unplugged, rebooted behind a switch) is found after about
// 10 + 3 x 5 seconds of silence from it.
constexpr int kKeepIdleS = 10;
constexpr int kKeepIntervalS = 5;
constexpr int kKeepCount = 3;

// Real waits on a real connection: the monotonic clock itself, never the simulated tick source.
long nowMs() {
    return static_cast<long>(MonotonicMs());
}

// Never negative, because poll takes a negative time-out as waiting without end.
int msLeft(long deadline) {
    long left = deadline - nowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

SocketFailure failureOf(int error) {
    SocketFailure f;
    f.kind = error == ECONNREFUSED ? SocketFailure::Kind::Refused
             : error == ETIMEDOUT  ? SocketFailure::Kind::Timeout
                                   : SocketFailure::Kind::Other;
    f.error = error;
    f.reason = std::strerror(error);
    return f;
}

// One address: a non-blocking connect, waited for with poll. Returns the socket or -1.
int connectOne(const struct addrinfo* ai, long deadline, SocketFailure& failure) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        failure = failureOf(errno);
        return -1;
    }
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
        failure = failureOf(errno);
        ::close(fd);
        return -1;
    }
    for (;;) {
        struct pollfd p {
            fd, POLLOUT, 0
        };
        int r = poll(&p, 1, msLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // The failure is recorded before ::close, which may change errno. poll sets no errno
            // when it runs out, so ETIMEDOUT stands in and becomes Kind::Timeout.
            failure = failureOf(r == 0 ? ETIMEDOUT : errno);
            ::close(fd);
            return -1;
        }
        break;
    }
    // A socket also turns writable when its connect failed, so SO_ERROR decides: 0 is connected,
    // ECONNREFUSED and the like are not.
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) {
        failure = failureOf(error);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// An IPv6 address gets brackets to keep its colons apart from the port's: "::1" and 5000 give
// "[::1]:5000".
std::string EndpointName(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Takes over fd, which the destructor closes. O_NONBLOCK is set here whatever the descriptor came
// with, as read() calls recv before poll and would otherwise block past its time-out.
SocketLine::SocketLine(int fd) : fd_(fd) {
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
    setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
    setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
    int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

SocketLine::~SocketLine() {
    close();
}

// The caller frees the returned list with freeaddrinfo. On failure the result is null and
// failure.error holds a getaddrinfo code, not an errno, so the two must not be compared.
struct addrinfo* SocketLine::Resolve(const std::string& host, int port, int flags,
                                     SocketFailure& failure) {
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    struct addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        failure.kind = SocketFailure::Kind::Resolve;
        failure.error = rc;
        failure.reason = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        return nullptr;
    }
    return list;
}

std::unique_ptr<SocketLine> SocketLine::Connect(const std::string& host, int port, int timeoutMs,
                                                SocketFailure& failure) {
    failure = SocketFailure{};
    // One deadline for all addresses, with the time spent resolving counted in: if the first
    // address uses up 5000 ms, the loop ends without trying the second.
    const long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    struct addrinfo* list = Resolve(host, port, 0, failure);
    if (list == nullptr) return nullptr;
    int fd = -1;
    for (const struct addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
        fd = connectOne(ai, deadline, failure);
        if (fd < 0 && msLeft(deadline) == 0) break;
    }
    freeaddrinfo(list);
    if (fd < 0) return nullptr;
    failure = SocketFailure{};
    return std::make_unique<SocketLine>(fd);
}

// Only marks the connection; the descriptor stays open until close(). An error of 0 stands for an
// orderly end by the far end.
void SocketLine::lose(int error) {
    gone_ = true;
    lastError_ = error;
}

long SocketLine::read(char* buf, size_t max, int timeoutMs) {
    if (fd_ < 0 || gone_) {
        // 1500 ms splits into 1 s and 500000000 ns; tv_nsec must stay below a full second.
        struct timespec ts {
            timeoutMs / 1000, (timeoutMs % 1000) * 1000000L
        };
        if (timeoutMs > 0) nanosleep(&ts, nullptr);
        return -1;
    }
    const long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        // recv comes first, so bytes already there are returned even with a time-out of 0. max
        // must be above 0, as an empty recv also returns 0 and would count as the end of the
        // stream.
        ssize_t n = recv(fd_, buf, max, 0);
        if (n > 0) return static_cast<long>(n);
        if (n == 0) {
            lose(0);
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            lose(errno);
            return -1;
        }
        struct pollfd p {
            fd_, POLLIN, 0
        };
        int r = poll(&p, 1, msLeft(deadline));
        if (r < 0 && errno != EINTR) {
            lastError_ = errno;
            return 0;
        }
        if (r == 0) return 0;
    }
}

long SocketLine::write(const char* buf, size_t len, int timeoutMs) {
    if (fd_ < 0 || gone_) return 0;
    const long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    size_t done = 0;
    while (done < len) {
        // MSG_NOSIGNAL: a closed peer gives EPIPE instead of killing the till.
        ssize_t n = send(fd_, buf + done, len - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lose(errno);
            break;
        }
        // The send buffer is full: wait for room, and on time-out return the count sent so far,
        // which may be less than len.
        struct pollfd p {
            fd_, POLLOUT, 0
        };
        int r = poll(&p, 1, msLeft(deadline));
        if (r == 0) break;
        if (r < 0 && errno != EINTR) break;
    }
    return static_cast<long>(done);
}

void SocketLine::purge() {
    if (fd_ < 0 || gone_) return;
    char scrap[4096];
    for (;;) {
        ssize_t n = recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n == 0) lose(0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) lose(errno);
        return;
    }
}

bool SocketLine::probe() {
    if (fd_ < 0 || gone_) return false;
    // POLLRDHUP shows that the far end has stopped sending without reading any bytes; a time-out
    // of 0 makes this a glance, not a wait.
    struct pollfd p {
        fd_, POLLRDHUP, 0
    };
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
        lose(error);
        return false;
    }
    return true;
}

std::string SocketLine::peerName() const {
    struct sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (fd_ < 0 || getpeername(fd_, reinterpret_cast<struct sockaddr*>(&ss), &len) != 0) return "?";
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (ss.ss_family == AF_INET) {
        auto* a = reinterpret_cast<struct sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<struct sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
    }
    return EndpointName(host, port);
}

bool SocketLine::peerAddress(struct sockaddr_storage* out) const {
    socklen_t len = sizeof *out;
    return fd_ >= 0 && getpeername(fd_, reinterpret_cast<struct sockaddr*>(out), &len) == 0;
}

void SocketLine::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    // Lets a second close(), such as the destructor's, return early; the number may by then belong
    // to another open file.
    fd_ = -1;
}

}  // namespace platform
