#include "platform/AddressFilter.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdlib>
#include <cstring>

#include "platform/SocketLine.h"

namespace platform {

namespace {

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The family and bytes of an address; an IPv4-mapped IPv6 address as IPv4.
bool bytesOf(const struct sockaddr* sa, int* family, unsigned char out[16]) {
    if (sa->sa_family == AF_INET) {
        std::memcpy(out, &reinterpret_cast<const struct sockaddr_in*>(sa)->sin_addr, 4);
        *family = AF_INET;
        return true;
    }
    if (sa->sa_family != AF_INET6) return false;
    const auto* a6 = &reinterpret_cast<const struct sockaddr_in6*>(sa)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(a6)) {
        std::memcpy(out, a6->s6_addr + 12, 4);
        *family = AF_INET;
        return true;
    }
    std::memcpy(out, a6->s6_addr, 16);
    *family = AF_INET6;
    return true;
}

bool sameBits(const unsigned char* a, const unsigned char* b, int bits) {
    const int whole = bits / 8;
    if (std::memcmp(a, b, static_cast<size_t>(whole)) != 0) return false;
    const int rest = bits % 8;
    if (rest == 0) return true;
    const unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
    return (a[whole] & mask) == (b[whole] & mask);
}

}  // namespace

bool AddressFilter::parse(const std::string& list, std::string* bad) {
    ranges_.clear();
    if (trimmed(list).empty()) return true;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string entry = trimmed(list.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) {
            if (bad != nullptr) *bad = entry;
            return false;
        }
        const size_t slash = entry.find('/');
        const std::string address = entry.substr(0, slash);
        Range r{};
        if (inet_pton(AF_INET, address.c_str(), r.bytes) == 1) {
            r.family = AF_INET;
            r.bits = 32;
        } else if (inet_pton(AF_INET6, address.c_str(), r.bytes) == 1) {
            r.family = AF_INET6;
            r.bits = 128;
        } else {
            if (bad != nullptr) *bad = entry;
            return false;
        }
        if (slash != std::string::npos) {
            const std::string bits = entry.substr(slash + 1);
            const int n = allDigits(bits) ? std::atoi(bits.c_str()) : -1;
            if (n < 0 || n > r.bits) {
                if (bad != nullptr) *bad = entry;
                return false;
            }
            r.bits = n;
        }
        ranges_.push_back(r);
    }
    return true;
}

bool AddressFilter::allowsPeerOf(const SocketLine& line) const {
    struct sockaddr_storage peer {};
    return line.peerAddress(&peer) && allows(reinterpret_cast<const struct sockaddr*>(&peer));
}

bool AddressFilter::allows(const struct sockaddr* address) const {
    int family = 0;
    unsigned char bytes[16];
    if (address == nullptr || !bytesOf(address, &family, bytes)) return false;
    for (const Range& r : ranges_)
        if (r.family == family && sameBits(r.bytes, bytes, r.bits)) return true;
    return false;
}

bool IsLoopbackOnly(const std::string& host) {
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    struct addrinfo* list = nullptr;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), "0", &hints, &list) != 0) return false;
    bool loopback = list != nullptr;
    for (const struct addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        int family = 0;
        unsigned char bytes[16];
        if (!bytesOf(ai->ai_addr, &family, bytes)) {
            loopback = false;
            continue;
        }
        static const unsigned char kV6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 1};
        if (family == AF_INET ? bytes[0] != 127 : std::memcmp(bytes, kV6Loopback, 16) != 0)
            loopback = false;
    }
    freeaddrinfo(list);
    return loopback;
}

}  // namespace platform
