#include "tools/sim/Channel.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "link/FrameFormat.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Where a split header is cut: inside the start marker.
constexpr size_t kSplitAt = 10;
// A register writes a frame in one go: a frame silent this long is cut off, and given up so
// that the register's next frame is read whole (a frame sent without the trailer we wait for,
// say, would otherwise take the next frame's first bytes for it).
constexpr int kFrameGapMs = 500;

int MsLeft(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Channel::Got Channel::receive(peer::Frame& f, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (line_.closed()) {
            if (!line_.reconnects()) return Got::Gone;
            // Between operations the terminal waits for the register to come back; during one,
            // the operation is over.
            if (timeoutMs >= 0) return Got::Timeout;
            if (!line_.awaitPeer(stopFd_)) return Got::Stopped;
            log_.note("connected: " + line_.peer());
            continue;
        }
        struct pollfd p[2] = {{line_.fd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
        int r = poll(p, 2, timeoutMs < 0 ? -1 : MsLeft(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            return Got::Gone;
        }
        if (p[1].revents != 0) return Got::Stopped;
        if (r == 0) return Got::Timeout;
        if (p[0].revents & POLLIN) {
            // A frame has begun: give it the time a longest frame takes on the wire.
            const int budget =
                2000 + (frame::kMaxLength + frame::kTrailerLength) * 10 * 1000 / baud_;
            if (peer::ReadFrame(line_.fd(), f, budget, crc_, kFrameGapMs)) {
                log_.frame(Direction::FromRegister, f);
                return Got::Frame;
            }
            // Readable but nothing to read: the other end is gone.
            if (f.raw.empty()) {
                if (!line_.reconnects()) return Got::Gone;
                log_.note("the register closed the connection");
                line_.close();
                continue;
            }
            log_.bytes(Direction::FromRegister, "unreadable", f.raw);
            hintTrailer(f.raw);
            continue;
        }
        if (!line_.reconnects()) return Got::Gone;  // hung up or in error, without data
        log_.note("the connection is gone");
        line_.close();
    }
}

// A frame that stops exactly at its counted length was sent without the trailer we wait for.
void Channel::hintTrailer(const std::string& raw) {
    if (!crc_ || hinted_ || raw.size() < static_cast<size_t>(frame::kHeaderLength)) return;
    if (std::atoi(raw.substr(17, 4).c_str()) != static_cast<int>(raw.size())) return;
    hinted_ = true;
    log_.warn(
        "the register's frames carry no CRC trailer: set CRC = 1 in its configuration, or "
        "start this simulator without --crc");
}

void Channel::send(const std::string& type, const std::string& data) {
    peer::Frame f;
    f.type = type;
    f.data = data;
    f.raw = frame::Build(type, data, crc_);
    log_.frame(Direction::ToRegister, f);
    write(f.raw);
}

void Channel::sendBytes(const std::string& bytes, const std::string& what) {
    log_.bytes(Direction::ToRegister, what, bytes);
    if (!line_.closed() && !peer::WriteAll(line_.fd(), bytes))
        log_.warn("the line refused the bytes");
}

void Channel::write(const std::string& bytes) {
    if (line_.closed()) return;
    std::string rest = bytes;
    if (splitMs_ >= 0 && bytes.size() > kSplitAt) {
        const int ms = splitMs_;
        splitMs_ = -1;
        if (!peer::WriteAll(line_.fd(), bytes.substr(0, kSplitAt))) {
            log_.warn("the line refused the frame");
            return;
        }
        log_.note("header split: " + std::to_string(ms) + " ms pause after " +
                  std::to_string(kSplitAt) + " characters");
        if (!pause(ms)) return;
        rest = bytes.substr(kSplitAt);
    }
    if (!peer::WriteAll(line_.fd(), rest)) log_.warn("the line refused the frame");
}

bool Channel::pause(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        struct pollfd p {
            stopFd_, POLLIN, 0
        };
        int r = poll(&p, 1, MsLeft(deadline));
        if (r > 0) return false;
        if (r == 0) return true;
        if (errno != EINTR) return true;
    }
}

bool Channel::stopping() const {
    struct pollfd p {
        stopFd_, POLLIN, 0
    };
    return poll(&p, 1, 0) > 0;
}

}  // namespace sim
