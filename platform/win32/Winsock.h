// Winsock, started once per process before the first socket, and its errors in words.
#ifndef VESKA_PLATFORM_WIN32_WINSOCK_H
#define VESKA_PLATFORM_WIN32_WINSOCK_H

#include <string>

namespace platform::win32 {

// False when Winsock cannot be started (no socket can then be made).
bool StartWinsock();
// The error of the last Winsock call, as the errno value the rest of the library compares
// with (ECONNREFUSED, ETIMEDOUT, ...), or the Winsock code itself when it has none.
int LastSocketError();
// A Windows error code in words, without its line end.
std::string ErrorText(unsigned long code);

}  // namespace platform::win32

#endif
