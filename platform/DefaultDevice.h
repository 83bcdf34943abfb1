// The device a port name COM<n> opens when the configuration names none: /dev/ttyS<n-1> on
// Linux, \\.\COM<n> on Windows. Inline, for the link layer and the tools alike.
#ifndef VESKA_PLATFORM_DEFAULTDEVICE_H
#define VESKA_PLATFORM_DEFAULTDEVICE_H

#include <string>

namespace platform {

inline std::string DefaultDevice(int portNumber) {
#if defined(_WIN32)
    return "\\\\.\\COM" + std::to_string(portNumber);
#else
    return "/dev/ttyS" + std::to_string(portNumber - 1);
#endif
}

}  // namespace platform

#endif
