// Which configuration key names the serial port of a port number.
#ifndef VESKA_MESSAGE_PORTNAMES_H
#define VESKA_MESSAGE_PORTNAMES_H

struct PortNameKey {
    const char* key;       // nullptr: no key; the port is named by the connection-mode text
    const char* fallback;  // the name when the key is absent
};

PortNameKey PortNameKeyFor(unsigned short portNumber);

#endif
