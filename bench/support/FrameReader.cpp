/*
 * Cuts the incoming bytes into frames. next calls fill until buf_ holds the header, then the
 * length it states, and keeps what follows for the next call; a timeout leaves a partial frame in
 * place to be completed later.
 */
#include "bench/support/FrameReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {
constexpr size_t kHeader = 21;
}

bool FrameReader::fill(int waitMs) {
    struct pollfd p {
        fd_, POLLIN, 0
    };
    int r = ::poll(&p, 1, waitMs);
    // True without new bytes is allowed here: next checks the size of buf_ and polls again.
    if (r < 0 && errno == EINTR) return true;
    if (r <= 0) return false;
    char block[4096];
    ssize_t n = ::read(fd_, block, sizeof block);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n <= 0) return false;
    buf_.append(block, static_cast<size_t>(n));
    return true;
}

bool FrameReader::next(std::string& frame, int waitMs) {
    while (buf_.size() < kHeader)
        if (!fill(waitMs)) return false;
    if (buf_.compare(0, 15, "DLEDLEDLEDLEDLE") != 0) return false;
    char digits[5] = {buf_[17], buf_[18], buf_[19], buf_[20], 0};
    size_t length = static_cast<size_t>(std::atoi(digits));
    // The length counts the header, so 0028 means 7 bytes of data.
    if (length < kHeader) length = kHeader;
    while (buf_.size() < length)
        if (!fill(waitMs)) return false;
    frame.assign(buf_, 0, length);
    buf_.erase(0, length);
    return true;
}

}  // namespace bench
