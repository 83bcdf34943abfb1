#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace platform {

namespace {

// The directory must be ours alone, or another user could hold or replace the lock files.
bool privateDirectory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string NamedMutex::LockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/veska";
    return "/tmp/veska-" + std::to_string(geteuid());
}

NamedMutex::NamedMutex(const std::string& name) {
    std::string dir = LockDirectory();
    if (!privateDirectory(dir)) return;
    std::string path = dir + "/" + name + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

NamedMutex::~NamedMutex() {
    if (fd_ >= 0) ::close(fd_);
}

void NamedMutex::lock() {
    local_.lock();
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    markHeld();
}

bool NamedMutex::lockFor(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    if (!local_.try_lock_until(deadline)) return false;
    if (fd_ < 0) return true;
    // flock has no time-out: tries spaced from 1 ms to 8 ms, so an uncontended lock costs one
    // call and a contended one is seen soon after its release.
    long pauseUs = 1000;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) break;  // a broken lock file: threads only
        if (Clock::now() >= deadline) {
            local_.unlock();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        pauseUs = std::min(pauseUs * 2, 8000L);
    }
    markHeld();
    return true;
}

void NamedMutex::markHeld() {
    char text[24];
    int n = snprintf(text, sizeof text, "%11ld\n", static_cast<long>(getpid()));
    if (n > 0) (void)!pwrite(fd_, text, static_cast<size_t>(n), 0);
}

long NamedMutex::holder() const {
    if (fd_ < 0) return 0;
    char text[24] = {};
    ssize_t n = pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    return std::strtol(text, nullptr, 10);
}

std::string NamedMutex::ForDevice(const std::string& base, const std::string& devicePath) {
    std::string name = base + "-";
    for (char c : devicePath) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        name.push_back(plain ? c : '_');
    }
    // A file name has at most 255 bytes: a long path keeps its end and a hash of the whole.
    constexpr size_t kMax = 160;
    if (name.size() > kMax) {
        name = base + "-" + std::to_string(std::hash<std::string>{}(devicePath)) + "-" +
               name.substr(name.size() - 80);
    }
    return name;
}

void NamedMutex::unlock() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
    local_.unlock();
}

}  // namespace platform
