#ifndef VESKA_PLATFORM_CUSTOMBAUD_H
#define VESKA_PLATFORM_CUSTOMBAUD_H

namespace platform {

// Rates that termios has no constant for (128000, 256000) go through termios2.
bool SetCustomBaud(int fd, int baud);
// The rate the line runs at, or 0 when it cannot be read.
int GetCustomBaud(int fd);

}  // namespace platform

#endif
