// The TCP line on Winsock: the POSIX one's behaviour (platform/SocketLine.cpp) with Windows'
// calls. The socket is kept in the line's int: Windows' handles have 32 significant bits.
#include "platform/SocketLine.h"

// winsock2.h first: the others need it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>
// clang-format on
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/win32/Winsock.h"

namespace platform {

namespace {

// A half-open connection is found after about 10 + 3 x 5 seconds of silence from it (Windows
// sends ten probes, not three, whatever is asked: the interval is what can be set).
constexpr ULONG kKeepIdleMs = 10000;
constexpr ULONG kKeepIntervalMs = 5000;

long nowMs() {
    return static_cast<long>(MonotonicMs());
}

// Clamped at 0 because WSAPoll takes a negative time as "wait for ever".
int msLeft(long deadline) {
    long left = deadline - nowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Goes through unsigned int so that a value with its top bit set is not sign-extended into a
// 64-bit SOCKET: -2 becomes 0xFFFFFFFE, not 0xFFFFFFFFFFFFFFFE.
SOCKET asSocket(int fd) {
    return static_cast<SOCKET>(static_cast<unsigned int>(fd));
}

// Takes the same failure twice: the errno value picks the kind, the Windows code gives the words.
SocketFailure failureOf(int error, unsigned long code) {
    SocketFailure f;
    f.kind = error == ECONNREFUSED ? SocketFailure::Kind::Refused
             : error == ETIMEDOUT  ? SocketFailure::Kind::Timeout
                                   : SocketFailure::Kind::Other;
    f.error = error;
    f.reason = win32::ErrorText(code);
    return f;
}

// Must run before any other Winsock call, closesocket included, as that could overwrite the last
// error.
SocketFailure lastFailure() {
    const unsigned long code = static_cast<unsigned long>(WSAGetLastError());
    return failureOf(win32::LastSocketError(), code);
}

void setNonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

// One address: a non-blocking connect, waited for with WSAPoll. Returns the socket or -1.
int connectOne(const struct addrinfo* ai, long deadline, SocketFailure& failure) {
    // Not inheritable, so a child process cannot keep the connection open after this one closes
    // it.
    SOCKET s = WSASocketW(ai->ai_family, ai->ai_socktype, ai->ai_protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        failure = lastFailure();
        return -1;
    }
    setNonBlocking(s);
    if (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == 0) return static_cast<int>(s);
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        failure = lastFailure();
        closesocket(s);
        return -1;
    }
    WSAPOLLFD p{};
    p.fd = s;
    p.events = POLLWRNORM;
    const int r = WSAPoll(&p, 1, msLeft(deadline));
    if (r <= 0) {
        // A poll that times out sets no Winsock error, so the timeout failure is built by hand.
        failure = r == 0 ? failureOf(ETIMEDOUT, WSAETIMEDOUT) : lastFailure();
        closesocket(s);
        return -1;
    }
    int error = 0;
    int len = sizeof error;
    // The poll ending does not say whether the connect succeeded; SO_ERROR holds its outcome, 0
    // for success.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
        error = WSAGetLastError();
    if (error != 0) {
        // Put back as the last error so that lastFailure() can translate it: WSAECONNREFUSED
        // becomes ECONNREFUSED and so Kind::Refused.
        WSASetLastError(error);
        failure = lastFailure();
        closesocket(s);
        return -1;
    }
    return static_cast<int>(s);
}

}  // namespace

// A colon in the host marks an IPv6 address, bracketed to keep the port apart: "::1" and 80 give
// "[::1]:80", "host" and 80 give "host:80".
std::string EndpointName(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Takes over the socket, which close() or the destructor then closes. Connected and accepted
// sockets both get their options here. Non-blocking mode is essential: read(), write() and purge()
// call Winsock first and wait only on WSAEWOULDBLOCK.
SocketLine::SocketLine(int fd) : fd_(fd) {
    SOCKET s = asSocket(fd_);
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    tcp_keepalive keep{1, kKeepIdleMs, kKeepIntervalMs};
    DWORD returned = 0;
    WSAIoctl(s, SIO_KEEPALIVE_VALS, &keep, sizeof keep, nullptr, 0, &returned, nullptr, nullptr);
    setNonBlocking(s);
}

SocketLine::~SocketLine() {
    close();
}

// Starts Winsock itself, since both connecting and listening come through here before making a
// socket. On success the caller owns the list and must free it with freeaddrinfo; on failure the
// result is null and the failure is filled in.
struct addrinfo* SocketLine::Resolve(const std::string& host, int port, int flags,
                                     SocketFailure& failure) {
    if (!win32::StartWinsock()) {
        failure.kind = SocketFailure::Kind::Resolve;
        failure.error = WSASYSNOTREADY;
        failure.reason = win32::ErrorText(WSASYSNOTREADY);
        return nullptr;
    }
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name is looked up.
    hints.ai_flags = flags | AI_NUMERICSERV;
    struct addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    // getaddrinfo returns its error directly, and on Windows that is a Winsock code ErrorText can
    // put in words.
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        failure.kind = SocketFailure::Kind::Resolve;
        failure.error = rc;
        failure.reason = win32::ErrorText(static_cast<unsigned long>(rc));
        return nullptr;
    }
    return list;
}

std::unique_ptr<SocketLine> SocketLine::Connect(const std::string& host, int port, int timeoutMs,
                                                SocketFailure& failure) {
    failure = SocketFailure{};
    // One deadline for all addresses, set before the lookup: with 5000 ms, if the lookup and the
    // first address use 3000, the second has at most 2000. The lookup itself is not cut short.
    const long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    struct addrinfo* list = Resolve(host, port, 0, failure);
    if (list == nullptr) return nullptr;
    int fd = -1;
    for (const struct addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
        fd = connectOne(ai, deadline, failure);
        // With the time used up the remaining addresses are not tried, and the failure of the last
        // one tried is reported.
        if (fd < 0 && msLeft(deadline) == 0) break;
    }
    freeaddrinfo(list);
    if (fd < 0) return nullptr;
    // Clears what an earlier address left behind when a later one connected.
    failure = SocketFailure{};
    return std::make_unique<SocketLine>(fd);
}

// Marks the line dead but leaves the socket open until close(). An error of 0 stands for an
// orderly close by the peer.
void SocketLine::lose(int error) {
    gone_ = true;
    lastError_ = error;
}

// Returns the number of bytes read, 0 when the time runs out, or -1 when the line is gone.
long SocketLine::read(char* buf, size_t max, int timeoutMs) {
    if (fd_ < 0 || gone_) {
        // A dead line still uses up the timeout, so a caller that keeps reading does not spin.
        if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return -1;
    }
    SOCKET s = asSocket(fd_);
    const long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    const int want = max > 0x7fffffff ? 0x7fffffff : static_cast<int>(max);
    for (;;) {
        // Tried before any wait, so bytes already queued are returned even with a timeout of 0.
        int n = recv(s, buf, want, 0);
        if (n > 0) return n;
        if (n == 0) {
            lose(0);
            return -1;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            lose(win32::LastSocketError());
            return -1;
        }
        WSAPOLLFD p{};
        p.fd = s;
        p.events = POLLRDNORM;
        int r = WSAPoll(&p, 1, msLeft(deadline));
        // A failed poll records its error but does not mark the line gone; the caller sees the
        // same 0 as for a timeout.
        if (r < 0) {
            lastError_ = win32::LastSocketError();
            return 0;
        }
        if (r == 0) return 0;
    }
}

// Returns how many bytes the socket accepted, which is less than len if the deadline passes or the
// line is lost midway. The deadline matters only while the send buffer is full.
long SocketLine::write(const char* buf, size_t len, int timeoutMs) {
    if (fd_ < 0 || gone_) return 0;
    SOCKET s = asSocket(fd_);
    const long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    size_t done = 0;
    while (done < len) {
        const size_t left = len - done;
        int n = send(s, buf + done, left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left), 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
            lose(win32::LastSocketError());
            break;
        }
        WSAPOLLFD p{};
        p.fd = s;
        p.events = POLLWRNORM;
        int r = WSAPoll(&p, 1, msLeft(deadline));
        if (r <= 0) break;
    }
    return static_cast<long>(done);
}

// Drops what has arrived so far without waiting for more. A close or error met on the way marks
// the line gone.
void SocketLine::purge() {
    if (fd_ < 0 || gone_) return;
    SOCKET s = asSocket(fd_);
    char scrap[4096];
    for (;;) {
        int n = recv(s, scrap, sizeof scrap, 0);  // the socket does not block
        if (n > 0) continue;
        if (n == 0) lose(0);
        if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) lose(win32::LastSocketError());
        return;
    }
}

// Windows has no read-hang-up event: a readable socket that peeks nothing was closed.
bool SocketLine::probe() {
    if (fd_ < 0 || gone_) return false;
    SOCKET s = asSocket(fd_);
    WSAPOLLFD p{};
    p.fd = s;
    p.events = POLLRDNORM;
    // Nothing to read, or a poll that fails, counts as still connected.
    if (WSAPoll(&p, 1, 0) <= 0) return true;
    if ((p.revents & (POLLHUP | POLLERR)) != 0) {
        int error = 0;
        int len = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
        lose(error);
        return false;
    }
    char c;
    // Peeking leaves the byte in place for the next read().
    int n = recv(s, &c, 1, MSG_PEEK);
    if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
        lose(n == 0 ? 0 : win32::LastSocketError());
        return false;
    }
    return true;
}

// Gives "?" when there is no socket or no connected peer.
std::string SocketLine::peerName() const {
    struct sockaddr_storage ss {};
    int len = sizeof ss;
    if (fd_ < 0 || getpeername(asSocket(fd_), reinterpret_cast<struct sockaddr*>(&ss), &len) != 0)
        return "?";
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
    int len = sizeof *out;
    return fd_ >= 0 &&
           getpeername(asSocket(fd_), reinterpret_cast<struct sockaddr*>(out), &len) == 0;
}

// May be called again without effect, as the destructor does after an explicit close.
void SocketLine::close() {
    if (fd_ < 0) return;
    closesocket(asSocket(fd_));
    fd_ = -1;
}

}  // namespace platform
