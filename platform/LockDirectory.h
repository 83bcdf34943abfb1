// Where the serial port's named locks live, named in one place. Inline, so that the tools, which
// link the shared library and not its internals, name the same directory as the library.
#ifndef VESKA_PLATFORM_LOCKDIRECTORY_H
#define VESKA_PLATFORM_LOCKDIRECTORY_H

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

// $XDG_RUNTIME_DIR/veska, or /tmp/veska-<uid>; owned by the user, mode 0700.
inline std::string LockDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/veska";
    return "/tmp/veska-" + std::to_string(geteuid());
}

}  // namespace platform

#endif
