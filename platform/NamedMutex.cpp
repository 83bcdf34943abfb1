#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>

#include "platform/LockDirectory.h"

namespace platform {

// The mapped part of a lock file. It starts one page in: the first bytes stay the holder's
// process number as text, which is what a flock holder of the same file writes there.
struct NamedMutex::Mapping {
    char magic[8];
    pthread_mutex_t mutex;
    std::atomic<long> holder;
};

namespace {

constexpr off_t kMappingOffset = 4096;
constexpr char kMagic[8] = {'V', 'S', 'K', 'M', 'T', 'X', '1', '\0'};
static_assert(sizeof(NamedMutex::Mapping) <= 4096, "one page");
static_assert(std::atomic<long>::is_always_lock_free, "shared between processes");

// The process number, without a system call per lock; a child takes its own.
std::atomic<long> g_pid{0};

long ownPid() {
    long pid = g_pid.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { g_pid.store(getpid()); }); });
    pid = getpid();
    g_pid.store(pid, std::memory_order_relaxed);
    return pid;
}

// The directory must be ours alone, or another user could hold or replace the lock files.
bool privateDirectory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string NamedMutex::LockDirectory() {
    return platform::LockDirectory();
}

NamedMutex::NamedMutex(const std::string& name, bool mapped) {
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
    if (mapped && map(fd)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

// Under a flock of the file, so that two processes never set the mutex up at once; the
// mutex is set up once per file, by the first process to map it.
bool NamedMutex::map(int fd) {
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    struct Unflock {
        int fd;
        ~Unflock() { flock(fd, LOCK_UN); }
    } unflock{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const off_t size = kMappingOffset + static_cast<off_t>(sizeof(Mapping));
    if (st.st_size < size && ftruncate(fd, size) != 0) return false;
    void* at =
        mmap(nullptr, sizeof(Mapping), PROT_READ | PROT_WRITE, MAP_SHARED, fd, kMappingOffset);
    if (at == MAP_FAILED) return false;
    auto* m = static_cast<Mapping*>(at);
    if (std::memcmp(m->magic, kMagic, sizeof kMagic) != 0) {
        pthread_mutexattr_t attr;
        bool ok = pthread_mutexattr_init(&attr) == 0;
        ok = ok && pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
             pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
             pthread_mutex_init(&m->mutex, &attr) == 0;
        pthread_mutexattr_destroy(&attr);
        if (!ok) {
            munmap(at, sizeof(Mapping));
            return false;
        }
        m->holder.store(0);
        std::memcpy(m->magic, kMagic, sizeof kMagic);
    }
    mapping_ = m;
    return true;
}

NamedMutex::~NamedMutex() {
    if (mapping_ != nullptr) munmap(mapping_, sizeof(Mapping));
    if (fd_ >= 0) ::close(fd_);
}

// A holder that died with the mutex leaves it to the next one, who finds it as it was left:
// the mutex only guards a frame's exchange on the line, which the next holder starts afresh.
bool NamedMutex::lockMapped(int timeoutMs) {
    int r;
    if (timeoutMs < 0) {
        r = pthread_mutex_lock(&mapping_->mutex);
    } else if (timeoutMs == 0) {
        r = pthread_mutex_trylock(&mapping_->mutex);
    } else if ((r = pthread_mutex_trylock(&mapping_->mutex)) == EBUSY) {
        // Taken: the deadline is worked out only then.
        struct timespec until {};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += timeoutMs / 1000;
        until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        r = pthread_mutex_clocklock(&mapping_->mutex, CLOCK_MONOTONIC, &until);
    }
    if (r == EOWNERDEAD) r = pthread_mutex_consistent(&mapping_->mutex);
    if (r != 0) return false;
    mapping_->holder.store(ownPid(), std::memory_order_relaxed);
    return true;
}

void NamedMutex::lock() {
    if (mapping_ != nullptr) {
        lockMapped(-1);
        return;
    }
    local_.lock();
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    markHeld();
}

bool NamedMutex::lockFor(int timeoutMs) {
    if (mapping_ != nullptr) return lockMapped(timeoutMs > 0 ? timeoutMs : 0);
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
    if (mapping_ != nullptr) return mapping_->holder.load(std::memory_order_relaxed);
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
    if (mapping_ != nullptr) {
        mapping_->holder.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&mapping_->mutex);
        return;
    }
    if (fd_ >= 0) flock(fd_, LOCK_UN);
    local_.unlock();
}

}  // namespace platform
