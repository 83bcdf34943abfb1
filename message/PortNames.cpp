/*
 * Maps a port number to its key and fallback name, both null without one.
 */
#include "message/PortNames.h"

#include "message/ConfigKeys.h"

PortNameKey PortNameKeyFor(unsigned short portNumber) {
    const config::KeySpec* key = config::DevicePortKey(portNumber);
    if (key == nullptr) return {nullptr, nullptr};
    return {key->lookup, key->fallbackText};
}
