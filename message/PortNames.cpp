#include "message/PortNames.h"

PortNameKey PortNameKeyFor(unsigned short portNumber) {
    switch (portNumber) {
        case 3:
            return {"RS232:devicePort3", "COM3"};
        case 2:
            return {"RS232:devicePort2", "COM2"};
        case 1:
            return {"RS232:devicePort1", "COM1"};
        case 0:
            return {"RS232:devicePort", "/dev/ttyS0"};
        default:
            return {nullptr, nullptr};
    }
}
