#include "platform/TermiosLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "platform/Clock.h"
#include "platform/CustomBaud.h"

namespace platform {

namespace {

// Real waits on a real line: the monotonic clock itself, never the simulated tick source.
long nowMs() {
    return static_cast<long>(MonotonicMs());
}

speed_t speedConstant(int baud) {
    switch (baud) {
        case 110:
            return B110;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 500000:
            return B500000;
        case 1000000:
            return B1000000;
        default:
            return B0;
    }
}

}  // namespace

TermiosLine::~TermiosLine() {
    close();
}

bool TermiosLine::openDevice(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    // flock first: TIOCEXCL alone leaves a window between open and ioctl, and does not
    // hold against root.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lastError_ = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        lastError_ = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    hungUp_ = false;
    return true;
}

bool TermiosLine::readSettings() {
    if (tcgetattr(fd_, &saved_) != 0) {
        lastError_ = errno;
        return false;
    }
    haveSaved_ = true;
    wanted_ = saved_;
    return true;
}

bool TermiosLine::applyMode(const std::string& modeString) {
    int baud = -1, data = -1, stop = -1;
    char parity = 0;
    std::istringstream in(modeString);
    std::string word;
    while (in >> word) {
        size_t eq = word.find('=');
        if (eq == std::string::npos) return false;
        std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        if (value.empty()) return false;
        if (key == "baud") {
            baud = std::atoi(value.c_str());
        } else if (key == "data") {
            data = std::atoi(value.c_str());
        } else if (key == "parity") {
            parity = value[0];
        } else if (key == "stop") {
            stop = std::atoi(value.c_str());
        } else {
            return false;
        }
    }
    return applyParts(baud, data, parity, stop);
}

bool TermiosLine::applySettings(const LineSettings& settings) {
    char parity = settings.parity == Parity::Even  ? 'e'
                  : settings.parity == Parity::Odd ? 'o'
                                                   : 'n';
    return applyParts(settings.rate, settings.dataBits, parity, settings.stopBits);
}

bool TermiosLine::applyParts(int baud, int data, char parity, int stop) {
    if (baud <= 0) return false;

    struct termios& t = wanted_;
    // Raw line: no echo, no signals, no translation of CR/LF, no software flow control.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Modem status lines are ignored and the receiver enabled; no CTS output flow control,
    // so a cable without CTS cannot block every write.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CRTSCTS;
    if (data != -1) {
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
        switch (data) {
            case 5:
                t.c_cflag |= CS5;
                break;
            case 6:
                t.c_cflag |= CS6;
                break;
            case 7:
                t.c_cflag |= CS7;
                break;
            case 8:
                t.c_cflag |= CS8;
                break;
            default:
                return false;
        }
    }
    switch (parity) {
        case 0:
            break;
        case 'n':
            t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
            break;
        case 'e':
            t.c_cflag |= PARENB;
            t.c_cflag &= ~static_cast<tcflag_t>(PARODD);
            break;
        case 'o':
            t.c_cflag |= PARENB | PARODD;
            break;
        default:
            return false;
    }
    if (stop == 2) {
        t.c_cflag |= CSTOPB;
    } else if (stop == 1) {
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    } else if (stop != -1) {
        return false;
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t speed = speedConstant(baud);
    customBaud_ = 0;
    baud_ = baud;
    if (speed == B0) {
        customBaud_ = baud;
        speed = B38400;  // replaced through termios2 once written
    }
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return false;
    return true;
}

void TermiosLine::raiseRts() {
    int bits = TIOCM_RTS;
    (void)ioctl(fd_, TIOCMBIS, &bits);
}

bool TermiosLine::writeSettings() {
    if (tcsetattr(fd_, TCSANOW, &wanted_) != 0) {
        lastError_ = errno;
        return false;
    }
    if (customBaud_ != 0 && !SetCustomBaud(fd_, customBaud_)) {
        lastError_ = errno;
        return false;
    }
    // tcsetattr succeeds when any one change took: read the settings back.
    struct termios now {};
    if (tcgetattr(fd_, &now) != 0) {
        lastError_ = errno;
        return false;
    }
    const tcflag_t cmask = CSIZE | PARENB | PARODD | CSTOPB | CREAD | CLOCAL | CRTSCTS;
    bool same = (now.c_cflag & cmask) == (wanted_.c_cflag & cmask) &&
                (now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (now.c_oflag & OPOST) == 0 &&
                (now.c_iflag & (IXON | ICRNL)) == 0;
    if (customBaud_ == 0) {
        same = same && cfgetospeed(&now) == cfgetospeed(&wanted_);
    } else {
        same = same && GetCustomBaud(fd_) == customBaud_;
    }
    if (!same) {
        lastError_ = EINVAL;
        return false;
    }
    return true;
}

bool TermiosLine::setTimeouts() {
    // Reads never block: every wait is a poll() with its own bound.
    int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

void TermiosLine::abandon() {
    if (fd_ >= 0) (void)ioctl(fd_, TIOCNXCL);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    haveSaved_ = false;
}

void TermiosLine::waitOut(long deadlineMs) {
    long left = deadlineMs - nowMs();
    if (left <= 0) return;
    struct timespec ts {
        left / 1000, (left % 1000) * 1000000L
    };
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool TermiosLine::waitReadable(int timeoutMs) {
    if (fd_ < 0) return true;
    long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        long left = deadline - nowMs();
        struct pollfd p {
            fd_, POLLIN, 0
        };
        int r = ::poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return false;
        // Input, or a hang-up or an error, which the read then finds and reports.
        readable_ = r > 0 && (p.revents & POLLIN) != 0;
        return true;
    }
}

long TermiosLine::read(char* buf, size_t max, int timeoutMs) {
    long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    if (fd_ < 0) {
        waitOut(deadline);
        return -1;
    }
    if (readable_) {
        readable_ = false;
        ssize_t n = ::read(fd_, buf, max);
        if (n > 0) {
            hungUp_ = false;
            return n;
        }
    }
    for (;;) {
        long left = deadline - nowMs();
        if (left < 0) left = 0;
        struct pollfd p {
            fd_, POLLIN, 0
        };
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            waitOut(deadline);
            return -1;
        }
        if (r == 0) return 0;
        if (p.revents & POLLIN) {
            ssize_t n = ::read(fd_, buf, max);
            if (n > 0) {
                hungUp_ = false;
                return n;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (nowMs() >= deadline) return 0;
                continue;
            }
            lastError_ = n == 0 ? EIO : errno;
        }
        // Hung up, closed by the peer or unplugged: poll() and read() answer at once from now
        // on, so the wait is slept out instead of spun.
        hungUp_ = true;
        waitOut(deadline);
        return -1;
    }
}

long TermiosLine::write(const char* buf, size_t len, int timeoutMs) {
    if (fd_ < 0) return 0;
    long deadline = nowMs() + timeoutMs;
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd_, buf + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            lastError_ = errno;
            break;
        }
        long left = deadline - nowMs();
        if (left <= 0) break;
        struct pollfd p {
            fd_, POLLOUT, 0
        };
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    }
    return static_cast<long>(done);
}

// Input only: what was written (an acknowledgement, typically, just before the next request)
// is still on its way and is never dropped. On a pseudo-terminal an output flush would also
// discard what the other end has received but not read yet.
void TermiosLine::purge() {
    if (fd_ < 0) return;
    tcflush(fd_, TCIFLUSH);
}

// Restoring the settings could cut off what is still queued: it leaves first, within the time
// the queued characters take on the wire (10 bits each) and a little more. Pauses double from
// 1 ms up to that time, at most 20 ms: a pty is seen empty at once.
void TermiosLine::drainOutput() {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    const long rate = baud_ > 0 ? baud_ : 19200;
    const long deadline = nowMs() + std::min(2000L, queued * 10L * 1000L / rate * 2 + 100);
    long pauseUs = 1000;
    while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
        long left = deadline - nowMs();
        if (left <= 0) break;
        const long wireUs = static_cast<long>(queued) * 10L * 1000000L / rate;
        const long us = std::max(1000L, std::min({pauseUs, wireUs, 20000L, left * 1000L}));
        struct timespec ts {
            us / 1000000L, (us % 1000000L) * 1000L
        };
        nanosleep(&ts, nullptr);
        pauseUs *= 2;
    }
}

void TermiosLine::close() {
    if (fd_ < 0) return;
    drainOutput();
    purge();
    if (haveSaved_) tcsetattr(fd_, TCSANOW, &saved_);
    // The exclusive mode outlives this descriptor while another one is open (a pty whose
    // terminal end holds the slave): released here, or the next user gets EBUSY.
    (void)ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    haveSaved_ = false;
}

}  // namespace platform
