/*
 * Starts Winsock and translates its errors for the socket code. A failure has two forms: an errno
 * value for comparing and a Windows code for wording. Both come from the thread's last error, so
 * they must be fetched before another Winsock call.
 */
#include "platform/win32/Winsock.h"

// winsock2.h first: the others need it.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on
#include <cerrno>
#include <mutex>

namespace platform::win32 {

// Threads arriving together wait for the one start. A failed start is remembered and not tried
// again.
bool StartWinsock() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

int LastSocketError() {
    const int code = WSAGetLastError();
    switch (code) {
        case WSAECONNREFUSED:
            return ECONNREFUSED;
        case WSAETIMEDOUT:
            return ETIMEDOUT;
        case WSAECONNRESET:
            return ECONNRESET;
        case WSAECONNABORTED:
            return ECONNABORTED;
        case WSAEWOULDBLOCK:
            return EWOULDBLOCK;
        case WSAEINPROGRESS:
            return EINPROGRESS;
        case WSAEADDRINUSE:
            return EADDRINUSE;
        case WSAENETUNREACH:
            return ENETUNREACH;
        case WSAEHOSTUNREACH:
            return EHOSTUNREACH;
        case WSAENOTCONN:
            return ENOTCONN;
        case WSAEINTR:
            return EINTR;
        default:
            return code;
    }
}

// The system allocates the text, hence LocalFree. A code without a message gives "error " and its
// number; trailing full stops go as well as line ends.
std::string ErrorText(unsigned long code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out =
        n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

}  // namespace platform::win32
