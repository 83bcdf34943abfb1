// A mutex known by name to every process of the same user, kept in a lock file of a private
// directory: a process-shared robust mutex in the file's mapping, so that an uncontended lock
// costs no system call, and a holder's death is recovered by the next one to lock it. Where the
// file cannot be mapped, a flock on it, which the kernel releases when the holder dies.
#ifndef VESKA_PLATFORM_NAMEDMUTEX_H
#define VESKA_PLATFORM_NAMEDMUTEX_H

#include <mutex>
#include <string>

namespace platform {

class NamedMutex {
  public:
    // mapped false: the flock form only, as where the mapping is refused.
    explicit NamedMutex(const std::string& name, bool mapped = true);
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
#if defined(_WIN32)
    // On Windows a named kernel mutex of the session, robust as the mapped form (a holder's death
    // leaves it abandoned to the next one), beside a small named section that says who holds it.
    bool shared() const {
        return handle_ != nullptr;
    }
    bool mapped() const {
        return handle_ != nullptr;
    }
#else
    bool shared() const {
        return fd_ >= 0 || mapping_ != nullptr;
    }
    // True when the robust mutex of the mapping is in use, false for the flock form.
    bool mapped() const {
        return mapping_ != nullptr;
    }
#endif

    // $XDG_RUNTIME_DIR/veska, or /tmp/veska-<uid>; owned by the user, mode 0700. On Windows
    // %LOCALAPPDATA%\VESKA\Locks, which holds no lock (they are kernel objects).
    static std::string LockDirectory();

    struct Mapping;

  private:
    void markHeld();
    bool map(int fd);
    bool lockMapped(int timeoutMs);

    std::timed_mutex local_;
    int fd_ = -1;  // the flock form's
    Mapping* mapping_ = nullptr;
#if defined(_WIN32)
    void* handle_ = nullptr;   // the kernel mutex
    void* section_ = nullptr;  // the section that mapping_ views
#endif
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
