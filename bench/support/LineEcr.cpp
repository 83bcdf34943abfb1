#include "bench/support/LineEcr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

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
        struct statx stx {};
        (void)::statx(AT_FDCWD, logPath_.c_str(), AT_SYMLINK_NOFOLLOW,
                      STATX_INO | STATX_SIZE | STATX_TYPE | STATX_UID, &stx);
        (void)::tcflush(fd_, TCIFLUSH);
    }
    for (const Step& step : script) {
        if (!step.fromEcr) {
            if (!reader_.next(frame_, 2000)) return false;
            continue;
        }
        appendLines(logFd_);
        size_t done = 0;
        while (done < step.bytes.size()) {
            ssize_t n = ::write(fd_, step.bytes.data() + done, step.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
    }
    appendLines(logFd_);
    return true;
}

}  // namespace bench
