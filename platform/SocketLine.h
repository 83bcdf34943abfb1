// A TCP connection to the terminal behind the line interface: frames, time-outs and the trace
// are the serial line's own. Keep-alive finds a half-open connection that no read would report,
// and Nagle's delay is off because frames are small and the dialogue waits on each one.
#ifndef VESKA_PLATFORM_SOCKETLINE_H
#define VESKA_PLATFORM_SOCKETLINE_H

#include <memory>
#include <string>

#include "platform/SerialLine.h"

struct addrinfo;
struct sockaddr_storage;

namespace platform {

// Why a connection could not be made, for the trace and the doctor.
struct SocketFailure {
    enum class Kind { None, Resolve, Refused, Timeout, Other };
    Kind kind = Kind::None;
    int error = 0;       // errno, or the resolver's code for Resolve
    std::string reason;  // strerror or gai_strerror text
};

class SocketLine : public SerialLine {
  public:
    // Takes a connected socket; sets keep-alive and no-delay on it.
    explicit SocketLine(int fd);
    ~SocketLine() override;
    SocketLine(const SocketLine&) = delete;
    SocketLine& operator=(const SocketLine&) = delete;

    // The stream addresses of host and port (flags: AI_PASSIVE for a listener), to be freed with
    // freeaddrinfo; nullptr, with failure set to Resolve, when there are none.
    static struct addrinfo* Resolve(const std::string& host, int port, int flags,
                                    SocketFailure& failure);
    // Resolves host (a name, IPv4 or IPv6) and tries its addresses in turn within timeoutMs.
    static std::unique_ptr<SocketLine> Connect(const std::string& host, int port, int timeoutMs,
                                               SocketFailure& failure);

    bool isOpen() const override { return fd_ >= 0; }
    // A read that finds the connection closed or reset returns -1 at once; reading it again
    // waits out the time-out, as a gone serial line does.
    long read(char* buf, size_t max, int timeoutMs) override;
    long write(const char* buf, size_t len, int timeoutMs) override;
    // Drops what has arrived; what was written has already left.
    void purge() override;
    void close() override;
    int lastError() const override { return lastError_; }
    long handleValue() const override { return fd_; }

    // The far end closed or reset the connection (seen by a read, a write or probe()).
    bool gone() const { return gone_; }
    // Looks, without waiting and without taking data, whether the far end has gone.
    bool probe();
    // "address:port" of the far end.
    std::string peerName() const;
    // The far end's address (a sockaddr_in or sockaddr_in6); false when it cannot be read.
    bool peerAddress(struct sockaddr_storage* out) const;

  private:
    void lose(int error);

    int fd_ = -1;
    int lastError_ = 0;
    bool gone_ = false;
};

// "host:port", with brackets around an IPv6 address.
std::string EndpointName(const std::string& host, int port);

}  // namespace platform

#endif
