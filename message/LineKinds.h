// The kinds of line a terminal can be on: the [NETWORK] Support value that names each, the keys
// it reads, and how its port is built. The configuration (message/Configuration.cpp) builds the
// port of the kind the file names from here; the doctor checks the mode and lists the kind's keys
// from here. A new kind of line is a row here, its builder in the configuration, and its line in
// platform/ (docs/architecture.md).
#ifndef VESKA_MESSAGE_LINEKINDS_H
#define VESKA_MESSAGE_LINEKINDS_H

#include <cstddef>
#include <string_view>

#include "message/ConfigKeys.h"

namespace config {

enum class LineKindId { Serial, Network };

struct LineKind {
    LineKindId id;
    // The value of [NETWORK] Support, compared case-sensitively.
    const char* support;
    // What the line is, in words.
    const char* what;
    // How its port is built, in words.
    const char* built;
    const KeySpec* const* keys;
    size_t keyCount;
};

inline constexpr const KeySpec* kSerialKeys[] = {&kBaudRate, &kDevicePort, &kDevicePort1,
                                                 &kDevicePort2, &kDevicePort3};
inline constexpr const KeySpec* kNetworkKeys[] = {
    &kRole, &kHost, &kNetworkPort, &kListen, &kConnectTimeout, &kAllow, &kFirstFrameTimeout};

inline constexpr LineKind kLineKinds[] = {
    {LineKindId::Serial, "RS232", "serial line",
     "the port number names a COM port (RS232:devicePort<n>), [COMPORTS] names its device, "
     "opened at RS232:BAUDRATE",
     kSerialKeys, sizeof kSerialKeys / sizeof *kSerialKeys},
    {LineKindId::Network, "TCP", "network",
     "a TCP connection in the role NETWORK:Role: the client connects to Host:Port, the server "
     "listens on Listen:Port",
     kNetworkKeys, sizeof kNetworkKeys / sizeof *kNetworkKeys},
};

inline constexpr size_t kLineKindCount = sizeof kLineKinds / sizeof *kLineKinds;

// The kind Support names, or nullptr.
inline const LineKind* LineKindNamed(std::string_view support) {
    for (const LineKind& kind : kLineKinds)
        if (support == kind.support) return &kind;
    return nullptr;
}

}  // namespace config

#endif
