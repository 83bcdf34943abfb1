// The few file calls of the trace file on Windows, in the shape CTracing uses on Linux: the
// identity of a file by path (never through a reparse point) or of the open file, and the
// open for appending that refuses what is not a plain disk file. A refusal sets errno as the
// POSIX open says it (ELOOP for a link or junction, EISDIR, EWOULDBLOCK for a device or pipe).
#ifndef VESKA_TRACING_WIN32_TRACEFILE_H
#define VESKA_TRACING_WIN32_TRACEFILE_H

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

// Windows' monotonic clock (winpthreads reads the performance counter) is cheap enough for what
// Linux reads from its coarse clock.
#ifndef CLOCK_MONOTONIC_COARSE
#define CLOCK_MONOTONIC_COARSE CLOCK_MONOTONIC
#endif

namespace tracing::win32 {

constexpr int AT_FDCWD = -100;
constexpr int AT_SYMLINK_NOFOLLOW = 0x100;
constexpr int AT_EMPTY_PATH = 0x1000;

// Volume and file index stand for device and inode.
struct FileId {
    uint64_t dev;
    uint64_t ino;
    int64_t size;
    unsigned mode;  // S_IFREG, S_IFDIR, or 0 for a reparse point or a device
};

// dirFd AT_FDCWD: the file path names, its reparse point itself if it is one; AT_EMPTY_PATH:
// the file open as dirFd.
bool fileId(int dirFd, const char* path, int flags, FileId& id);
// A CRT descriptor for appending (binary), shared for reading, writing and deleting (a rotation
// renames or removes the file while it is open); -1 with errno set when refused.
int OpenForAppend(const std::string& path);
// The path of an open descriptor, for a message; false when it cannot be told.
bool PathOf(int fd, char* out, size_t size);
// Writes all of bytes with the system's own call, for a crash filter.
void WriteRaw(int fd, const char* bytes, size_t size);
// Calls flush once when an exception no handler takes ends the process, before the filter that
// was there.
void InstallCrashFlush(void (*flush)());
// What a file found is, when it is not what the trace may write to.
const char* RefusalOf(const FileId& id);

}  // namespace tracing::win32

#endif
