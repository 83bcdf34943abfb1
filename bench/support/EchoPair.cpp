/*
 * Sets up one line of the chosen kind and bounces a fixed message over it. Whatever the kind, the
 * constructor reduces it to four descriptors, so exchange and echo need not know what lies
 * beneath; an early return leaves them at -1, which ok() reports. exchange waits for what echo
 * sends back, so the two must run at the same time, and k exchanges need echo(k * kBytes).
 */
#include "bench/support/EchoPair.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bench {

namespace {

constexpr int kWaitMs = 2000;

bool writeAll(int fd, const char* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// What is there after a poll, at most n bytes; 0 when the line stayed silent or is gone.
size_t readSome(int fd, char* into, size_t n) {
    // An interrupted poll, or a read that finds nothing after all, starts again with a full wait,
    // so the total can exceed kWaitMs.
    for (;;) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        int r = ::poll(&p, 1, kWaitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        ssize_t got = ::read(fd, into, n);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
}

}  // namespace

EchoPair::EchoPair(Kind kind) {
    switch (kind) {
        case Kind::Pty:
            pty_ = std::make_unique<peer::Pty>();
            if (!pty_->ok()) return;
            nearIn_ = nearOut_ = ::open(pty_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            farIn_ = farOut_ = pty_->master();
            return;
        case Kind::Pipe: {
            int out[2], back[2];
            if (pipe2(out, O_CLOEXEC) != 0) return;
            if (pipe2(back, O_CLOEXEC) != 0) {
                ::close(out[0]);
                ::close(out[1]);
                // The first pipe is closed by hand, as its ends are not yet in the members the
                // destructor looks at.
                return;
            }
            // out carries bytes from near to far, and back the other way.
            nearOut_ = out[1];
            farIn_ = out[0];
            farOut_ = back[1];
            nearIn_ = back[0];
            return;
        }
        case Kind::Tcp:
            // The listening end comes first because the connecting one needs its port.
            listen_ = std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Listen);
            connect_ = std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Connect, "127.0.0.1",
                                                      listen_->port());
            if (!listen_->ok() || !connect_->establish(kWaitMs) || !listen_->establish(kWaitMs))
                return;
            nearIn_ = nearOut_ = connect_->fd();
            farIn_ = farOut_ = listen_->fd();
            return;
    }
}

EchoPair::~EchoPair() {
    // The pty's master and the sockets are closed by their owners.
    if (pty_ != nullptr) {
        // nearIn_ and nearOut_ are one descriptor here, so it is closed once.
        if (nearIn_ >= 0) ::close(nearIn_);
    } else if (listen_ == nullptr) {
        for (int fd : {nearIn_, nearOut_, farIn_, farOut_})
            if (fd >= 0) ::close(fd);
    }
}

bool EchoPair::exchange() {
    static const char message[kBytes + 1] = "0123456789ABCDEFGHIJ";
    if (!writeAll(nearOut_, message, kBytes)) return false;
    char back[kBytes];
    size_t got = 0;
    while (got < kBytes) {
        // Asks only for the missing bytes, so a message split over several reads fills back
        // exactly.
        size_t n = readSome(nearIn_, back + got, kBytes - got);
        if (n == 0) return false;
        got += n;
    }
    return memcmp(back, message, kBytes) == 0;
}

bool EchoPair::echo(long total) {
    char block[256];
    long done = 0;
    while (done < total) {
        // total is checked between blocks: a block that runs past it is still sent back whole.
        size_t n = readSome(farIn_, block, sizeof block);
        if (n == 0 || !writeAll(farOut_, block, n)) return false;
        done += static_cast<long>(n);
    }
    return true;
}

const char* EchoPair::name(Kind kind) {
    switch (kind) {
        case Kind::Pty:
            return "pty";
        case Kind::Pipe:
            return "pipe";
        case Kind::Tcp:
            return "tcp";
    }
    return "";
}

}  // namespace bench
