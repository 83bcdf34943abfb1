// Where the serial port's named locks live, named in one place. Inline, so that the tools, which
// link the shared library and not its internals, name the same directory as the library.
#ifndef VESKA_PLATFORM_LOCKDIRECTORY_H
#define VESKA_PLATFORM_LOCKDIRECTORY_H

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>

namespace platform {

#if defined(_WIN32)
// %LOCALAPPDATA%\VESKA\Locks (the user's own), or under %TEMP% without it. The locks themselves
// are kernel objects of the session; the directory is where a till keeps nothing else.
inline std::string LockDirectory() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local != nullptr && local[0] != '\0') return std::string(local) + "\\VESKA\\Locks";
    const char* temp = std::getenv("TEMP");
    return std::string(temp != nullptr ? temp : ".") + "\\VESKA\\Locks";
}
#else

// $XDG_RUNTIME_DIR/veska, or /tmp/veska-<uid>; owned by the user, mode 0700.
inline std::string LockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/veska";
    return "/tmp/veska-" + std::to_string(geteuid());
}
#endif

}  // namespace platform

#endif
