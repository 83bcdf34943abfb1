// A mutex known by name to every process of the same user: a flock'ed lock file in a private
// directory. The kernel releases it when the holding process dies.
#ifndef VESKA_PLATFORM_NAMEDMUTEX_H
#define VESKA_PLATFORM_NAMEDMUTEX_H

#include <mutex>
#include <string>

namespace platform {

class NamedMutex {
  public:
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    void lock();
    // Waits at most timeoutMs (0 or less: one try); false when the wait ran out.
    bool lockFor(int timeoutMs);
    void unlock();
    // The process that holds the lock as it last wrote itself into the file, or 0 when not
    // known.
    long holder() const;
    // The name of a lock that belongs to one device: base followed by the device path, with
    // the characters a file name cannot hold replaced.
    static std::string ForDevice(const std::string& base, const std::string& devicePath);
    // False when the lock file could not be made safely; the mutex then only serialises
    // the threads of this process.
    bool shared() const { return fd_ >= 0; }

    // $XDG_RUNTIME_DIR/veska, or /tmp/veska-<uid>; owned by the user, mode 0700.
    static std::string LockDirectory();

  private:
    void markHeld();

    std::timed_mutex local_;
    int fd_ = -1;
};

// Locks a mutex for one scope.
template <typename M>
class ScopedLock {
  public:
    explicit ScopedLock(M& m) : m_(m) { m_.lock(); }
    ~ScopedLock() { m_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    M& m_;
};

}  // namespace platform

#endif
