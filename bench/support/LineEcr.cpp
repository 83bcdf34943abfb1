#include "bench/support/LineEcr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace bench {

LineEcr::LineEcr(const std::string& device)
    : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)), reader_(fd_) {}

LineEcr::LineEcr(int fd) : fd_(fd), reader_(fd_) {}

LineEcr::~LineEcr() {
    if (fd_ >= 0) ::close(fd_);
    if (logFd_ >= 0) ::close(logFd_);
}

void LineEcr::followRules(const std::string& logPath) {
    logPath_ = logPath;
    logFd_ = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

namespace {

// About the size of the lines a plain echo test writes at each flush point at trace mode 1.
constexpr char kLines[] =
    "\r\n18/12 18:40:14.734 - **************************************************************"
    "\r\n18/12 18:40:14.734 - FunctionTemplate - Send";

void appendLines(int fd) {
    if (fd >= 0) (void)!::write(fd, kLines, sizeof kLines - 1);
}

}  // namespace

bool LineEcr::run(const Script& script) {
    if (logFd_ >= 0) {
        // The day's file is trusted for 200 ms, from one operation to the next.
        const auto now = std::chrono::steady_clock::now();
        if (now - lookedUp_ >= std::chrono::milliseconds(200)) {
            struct statx stx {};
            (void)::statx(AT_FDCWD, logPath_.c_str(), AT_SYMLINK_NOFOLLOW,
                          STATX_INO | STATX_SIZE | STATX_TYPE | STATX_UID, &stx);
            lookedUp_ = now;
        }
        (void)::tcflush(fd_, TCIFLUSH);
    }
    // The lines traced up to a frame the register writes reach the file after it, before the
    // wait for the terminal's next frame; those of its last frame, when it returns.
    bool pending = false;
    for (const Step& step : script) {
        if (!step.fromEcr) {
            if (pending) appendLines(logFd_);
            pending = false;
            if (!reader_.next(frame_, 2000)) return false;
            continue;
        }
        size_t done = 0;
        while (done < step.bytes.size()) {
            ssize_t n = ::write(fd_, step.bytes.data() + done, step.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        pending = true;
    }
    appendLines(logFd_);
    return true;
}

}  // namespace bench
