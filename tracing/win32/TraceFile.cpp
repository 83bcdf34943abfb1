/*
 * Opens, identifies and writes trace files through Win32 handles while handing callers CRT
 * descriptors and errno values. Both fileId and OpenForAppend pass a handle to idOfHandle, whose
 * mode decides what counts as a plain file; RefusalOf turns that same mode into words. The crash
 * path is separate: InstallCrashFlush stores a callback in process-wide state, and the exception
 * filter runs it before passing control on.
 */
#include "tracing/win32/TraceFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

namespace tracing::win32 {

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures. The length is explicit, so no terminator is counted: a
    // two-byte "é" gives n = 1. Invalid sizes leave the result empty.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

bool idOfHandle(HANDLE h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    id.dev = info.dwVolumeSerialNumber;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 2
    // give 0x100000002.
    id.ino = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size =
        static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    // Tested before the directory bit because a junction carries both attributes and must end up
    // with mode 0.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        GetFileType(h) != FILE_TYPE_DISK)
        id.mode = 0;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        id.mode = S_IFDIR;
    else
        id.mode = S_IFREG;
    return true;
}

void (*g_flush)() = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;

LONG WINAPI onUnhandled(EXCEPTION_POINTERS* info) {
    if (void (*flush)() = g_flush) {
        // Cleared first, so an exception raised inside flush can't start it again.
        g_flush = nullptr;
        flush();
    }
    return g_previous != nullptr ? g_previous(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool fileId(int dirFd, const char* path, int flags, FileId& id) {
    if ((flags & AT_EMPTY_PATH) != 0 && path[0] == '\0') {
        const intptr_t h = _get_osfhandle(dirFd);
        return h != -1 && idOfHandle(reinterpret_cast<HANDLE>(h), id);
    }
    // Backup semantics let the call open directories too. This branch uses neither dirFd nor
    // flags.
    HANDLE h =
        CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = idOfHandle(h, id);
    CloseHandle(h);
    return ok;
}

int OpenForAppend(const std::string& path) {
    const std::wstring name = widen(path);
    // Looking first yields a precise errno: CreateFileW without backup semantics would report a
    // directory as access denied, hence EACCES. A missing file passes through and is created by
    // OPEN_ALWAYS.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            errno = ELOOP;
            return -1;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
            return -1;
        }
    }
    // FILE_APPEND_DATA alone: every write goes to the end, as O_APPEND, whoever else appends.
    HANDLE h =
        CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                : error == ERROR_ACCESS_DENIED                                 ? EACCES
                                                                               : EIO;
        return -1;
    }
    // A reparse point made between the look and the open, a pipe or a device: refused.
    FileId id{};
    if (!idOfHandle(h, id) || id.mode != S_IFREG) {
        errno = GetFileType(h) == FILE_TYPE_DISK ? ELOOP : EWOULDBLOCK;
        CloseHandle(h);
        return -1;
    }
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY | _O_WRONLY);
    // On success the descriptor owns the handle, and closing it closes both; on failure the handle
    // is still ours to close.
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

bool PathOf(int fd, char* out, size_t size) {
    const intptr_t h = _get_osfhandle(fd);
    if (h == -1 || size == 0) return false;
    const DWORD n = GetFinalPathNameByHandleA(reinterpret_cast<HANDLE>(h), out,
                                              static_cast<DWORD>(size - 1), 0);
    // A result of size or more is the length needed, not a path written.
    if (n == 0 || n >= size) return false;
    out[n] = '\0';
    return true;
}

void WriteRaw(int fd, const char* bytes, size_t size) {
    const intptr_t h = _get_osfhandle(fd);
    if (h == -1) return;
    while (size > 0) {
        DWORD done = 0;
        // WriteFile takes a 32-bit count, so 600 MiB goes out as 256, 256 and 88. Short writes
        // resume where they stopped; zero progress ends the loop.
        const DWORD want = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        if (!WriteFile(reinterpret_cast<HANDLE>(h), bytes, want, &done, nullptr) || done == 0)
            return;
        bytes += done;
        size -= done;
    }
}

void InstallCrashFlush(void (*flush)()) {
    // Set before the filter is installed, so the filter finds it from its first call.
    g_flush = flush;
    g_previous = SetUnhandledExceptionFilter(onUnhandled);
}

const char* RefusalOf(const FileId& id) {
    if (id.mode == S_IFDIR) return "a directory";
    if (id.mode != S_IFREG) return "not a regular file";
    return nullptr;
}

}  // namespace tracing::win32
