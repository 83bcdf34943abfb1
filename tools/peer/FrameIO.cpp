/*
 * Moves frames over a descriptor that may be a socket or a pseudo-terminal, with a time limit on
 * each read. Reading goes byte by byte through one helper that waits until a deadline, and the
 * callers differ in how they set it: by frame, by gap between bytes, or by silence. No state is
 * kept between calls, and nothing past the frame's end is consumed, so the next call starts at the
 * next byte on the line.
 */
#include "tools/peer/FrameIO.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "link/Checksum.h"
#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"

namespace peer {

namespace {

using Clock = std::chrono::steady_clock;

// One byte before the deadline; false on time-out or a dead line.
bool readByte(int fd, char& c, Clock::time_point deadline) {
    for (;;) {
        // Worked out again on each round, so interrupted waits do not extend the deadline. With
        // exactly 0 ms left, poll still looks once and takes a byte that is already there.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return false;
        struct pollfd p {
            fd, POLLIN, 0
        };
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // poll also wakes for a hang-up or an error; the read then returns 0 or fails, which ends
        // in false.
        ssize_t n = read(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return false;
    }
}

}  // namespace

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // On a socket, a closed peer is an error to report, not a signal that ends the process.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // send works on sockets alone; a pseudo-terminal or pipe answers ENOTSOCK and gets a plain
        // write.
        if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd p {
                fd, POLLOUT, 0
            };
            // The line is full: wait up to 100 ms for room, then try again whatever poll said.
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadFrame(int fd, Frame& out, int timeoutMs, bool withTrailer, int gapMs) {
    out = Frame();
    const auto frameDeadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each byte by the frame's deadline, and after the first, within the gap.
    bool begun = false;
    // With timeoutMs 2000 and gapMs 100, the first byte may take the whole 2 s; each later one has
    // 100 ms from the moment it is asked for, but never goes past the 2 s.
    auto byteDeadline = [&]() {
        if (!begun || gapMs < 0) {
            begun = true;
            return frameDeadline;
        }
        return std::min(frameDeadline, Clock::now() + std::chrono::milliseconds(gapMs));
    };
    const std::string marker = VeskaConsts::Trames::DLE;
    char c;
    // Find the marker.
    std::string window;
    // The window slides by one byte, so a marker is found even right after a part of another.
    // Skipped bytes stay in raw until the marker is complete, which lets a caller see them after a
    // time-out.
    while (window != marker) {
        if (!readByte(fd, c, byteDeadline())) return false;
        out.raw.push_back(c);
        window.push_back(c);
        if (window.size() > marker.size()) window.erase(0, 1);
    }
    out.raw = marker;
    while (out.raw.size() < static_cast<size_t>(frame::kHeaderLength)) {
        if (!readByte(fd, c, byteDeadline())) return false;
        out.raw.push_back(c);
    }
    out.type = out.raw.substr(frame::kMarkerLength, 2);
    // Four decimal digits at offset 17 count header and data, without the trailer. Text that is no
    // number gives 0 and is raised to the header's length, so the substr below yields empty data
    // instead of a negative size.
    int length = std::atoi(out.raw.substr(17, 4).c_str());
    if (length < frame::kHeaderLength) length = frame::kHeaderLength;
    size_t end = static_cast<size_t>(length) + (withTrailer ? frame::kTrailerLength : 0);
    while (out.raw.size() < end) {
        if (!readByte(fd, c, byteDeadline())) return false;
        out.raw.push_back(c);
    }
    out.data =
        out.raw.substr(frame::kHeaderLength, static_cast<size_t>(length) - frame::kHeaderLength);
    // A wrong trailer still returns true: the caller has to look at trailerOk, which stays true
    // when no trailer was asked for.
    if (withTrailer) {
        out.trailerOk =
            FrameTrailer(std::string_view(out.raw).substr(0, static_cast<size_t>(length))) ==
            out.raw.substr(static_cast<size_t>(length));
    }
    return true;
}

std::string DrainLine(int fd, int quietMs) {
    std::string got;
    char c;
    while (readByte(fd, c, Clock::now() + std::chrono::milliseconds(quietMs))) got.push_back(c);
    return got;
}

}  // namespace peer
