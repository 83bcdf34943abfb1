// The library's own open() call is replaced here at link time, so the shipped library is the one
// under test, unchanged.
#undef _FORTIFY_SOURCE
#include "tests/support/DeviceGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace device_guard {

namespace {

constexpr unsigned kMemoryMajor = 1;
constexpr unsigned kTtyAuxMajor = 5;
constexpr unsigned kPtmxMinor = 2;
// Unix 98 pty slaves, /dev/pts/N, take eight majors.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveLastMajor = 143;

std::atomic<Refusal> g_refusal{Refusal::EndTheProgram};

bool harmlessNode(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return true;
    const unsigned maj = major(st.st_rdev);
    const unsigned min = minor(st.st_rdev);
    if (maj >= kPtySlaveFirstMajor && maj <= kPtySlaveLastMajor) return true;
    // Not /dev/tty (5,0), which is whatever the controlling terminal is, possibly a serial
    // console.
    if (maj == kTtyAuxMajor) return min == kPtmxMinor;
    // null, zero, full, random, urandom; not mem, kmem or port.
    if (maj == kMemoryMajor) return min == 3 || min == 5 || min == 7 || min == 8 || min == 9;
    return false;
}

void say(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
    }
}

[[noreturn]] void refuse(const char* path) {
    say("refused to open ");
    say(path);
    say(": a device that is neither a pseudo-terminal nor one the test made\n");
    abort();
}

bool needsMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int guardedOpen(int dirfd, const char* path, int flags, mode_t mode) {
    struct stat st {};
    if (fstatat(dirfd, path, &st, 0) == 0 && !harmlessNode(st)) {
        if (g_refusal.load() == Refusal::EndTheProgram) refuse(path);
        errno = EACCES;
        return -1;
    }
    return static_cast<int>(syscall(SYS_openat, dirfd, path, flags, mode));
}

}  // namespace

bool Harmless(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) != 0 || harmlessNode(st);
}

void SetRefusal(Refusal refusal) {
    g_refusal.store(refusal);
}

}  // namespace device_guard

// open() passes a mode only with O_CREAT or O_TMPFILE; reading one otherwise is undefined.
#define VESKA_MODE_ARGUMENT(flags, mode)                    \
    mode_t mode = 0;                                        \
    if (device_guard::needsMode(flags)) {                   \
        va_list args;                                       \
        va_start(args, flags);                              \
        mode = static_cast<mode_t>(va_arg(args, unsigned)); \
        va_end(args);                                       \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    VESKA_MODE_ARGUMENT(flags, mode)
    return device_guard::guardedOpen(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    VESKA_MODE_ARGUMENT(flags, mode)
    return device_guard::guardedOpen(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    VESKA_MODE_ARGUMENT(flags, mode)
    return device_guard::guardedOpen(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    VESKA_MODE_ARGUMENT(flags, mode)
    return device_guard::guardedOpen(dirfd, path, flags, mode);
}

}  // extern "C"
