#include "bench/support/LineEcr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace bench {

LineEcr::LineEcr(const std::string& device)
    : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)), reader_(fd_) {}

LineEcr::LineEcr(int fd) : fd_(fd), reader_(fd_) {}

LineEcr::~LineEcr() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineEcr::run(const Script& script) {
    for (const Step& step : script) {
        if (!step.fromEcr) {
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
    }
    return true;
}

}  // namespace bench
