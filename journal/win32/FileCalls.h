// The two POSIX file calls the journal's database file needs, on Windows: a directory made with
// a mode (which Windows has no use for) and a hard link that only one process can win.
#ifndef VESKA_JOURNAL_WIN32_FILECALLS_H
#define VESKA_JOURNAL_WIN32_FILECALLS_H

#include <direct.h>
#include <windows.h>

#include <cerrno>

namespace journal {

inline int mkdir(const char* path, int /*mode*/) {
    return ::_mkdir(path);
}

// errno EEXIST when the name is taken, as link() says it.
inline int link(const char* existing, const char* name) {
    if (CreateHardLinkA(name, existing, nullptr)) return 0;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
    return -1;
}

}  // namespace journal

#endif
