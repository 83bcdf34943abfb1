// The listening socket on Winsock, as platform/SocketListener.cpp on POSIX.
#include "platform/SocketListener.h"

// winsock2.h first: the others need it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on
#include "platform/win32/Winsock.h"

namespace platform {

namespace {

constexpr int kBacklog = 4;

SOCKET asSocket(int fd) {
    return static_cast<SOCKET>(static_cast<unsigned int>(fd));
}

// Asks the system for the port, because a request for port 0 lets Windows choose one. Gives 0 if
// the address cannot be read.
int boundPort(SOCKET s) {
    struct sockaddr_storage ss {};
    int len = sizeof ss;
    if (getsockname(s, reinterpret_cast<struct sockaddr*>(&ss), &len) != 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<struct sockaddr_in*>(&ss)->sin_port);
    return ntohs(reinterpret_cast<struct sockaddr_in6*>(&ss)->sin6_port);
}

}  // namespace

SocketListener::~SocketListener() {
    close();
}

// Drops any earlier listening socket, then takes the first resolved address that both binds and
// listens. If none does, the failure describes the last one tried.
bool SocketListener::listen(const std::string& address, int port, SocketFailure& failure) {
    close();
    failure = SocketFailure{};
    struct addrinfo* list =
        SocketLine::Resolve(address.empty() ? "0.0.0.0" : address, port, AI_PASSIVE, failure);
    if (list == nullptr) return false;
    int error = 0;
    unsigned long code = 0;
    for (const struct addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        SOCKET s = WSASocketW(ai->ai_family, ai->ai_socktype, ai->ai_protocol, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            code = static_cast<unsigned long>(WSAGetLastError());
            error = win32::LastSocketError();
            continue;
        }
        // Windows' SO_REUSEADDR would let another program take the port away: exclusive
        // instead; a port left in TIME_WAIT is free to bind on Windows all the same.
        BOOL on = TRUE;
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on);
        u_long nonBlocking = 1;
        // Keeps accept() from blocking when a client disappears between the poll and the call.
        ioctlsocket(s, FIONBIO, &nonBlocking);
        if (bind(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == 0 &&
            ::listen(s, kBacklog) == 0) {
            fd_ = static_cast<int>(s);
            port_ = boundPort(s);
            break;
        }
        // Both forms of the error are saved before closesocket can overwrite it.
        code = static_cast<unsigned long>(WSAGetLastError());
        error = win32::LastSocketError();
        closesocket(s);
    }
    freeaddrinfo(list);
    if (fd_ >= 0) return true;
    failure.kind = SocketFailure::Kind::Other;
    failure.error = error;
    failure.reason = win32::ErrorText(code);
    return false;
}

std::unique_ptr<SocketLine> SocketListener::accept(int timeoutMs) {
    if (fd_ < 0) return nullptr;
    WSAPOLLFD p{};
    p.fd = asSocket(fd_);
    p.events = POLLRDNORM;
    // A negative timeout is turned into 0, an immediate check, as WSAPoll would otherwise wait
    // without end.
    if (WSAPoll(&p, 1, timeoutMs > 0 ? timeoutMs : 0) <= 0) return nullptr;
    SOCKET s = ::accept(asSocket(fd_), nullptr, nullptr);
    if (s == INVALID_SOCKET) return nullptr;
    // accept takes no flag against inheritance, unlike WSASocketW in listen(), so it is removed
    // afterwards.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // The new line owns the socket, and its constructor sets the non-blocking mode and keep-alive.
    return std::make_unique<SocketLine>(static_cast<int>(s));
}

// Resets the port along with the socket; a second call does nothing.
void SocketListener::close() {
    if (fd_ < 0) return;
    closesocket(asSocket(fd_));
    fd_ = -1;
    port_ = 0;
}

}  // namespace platform
