// Opens a line from plain settings, so that the link layer needs to know neither termios nor
// any other kind of line: it says where the line goes and how fast, and gets the line or the
// step that failed.
#ifndef VESKA_PLATFORM_LINEFACTORY_H
#define VESKA_PLATFORM_LINEFACTORY_H

#include <memory>
#include <string>
#include <variant>

#include "platform/SerialLine.h"

namespace platform {

enum class Parity { None, Even, Odd };

struct LineSettings {
    int rate = 19200;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;
};

// A serial device or a pseudo-terminal, by its path.
struct DevicePath {
    std::string path;
};

// A terminal on the network: a name, IPv4 or IPv6 address, and its port; the connection is
// made within timeoutMs. The line settings do not apply.
struct TcpEndpoint {
    std::string host;
    int port = 0;
    int timeoutMs = 5000;
};

// Where a line goes; each other kind of line adds its own alternative.
using LineEndpoint = std::variant<DevicePath, TcpEndpoint>;

// The steps of opening, in order; the first that fails ends the open. A network line has two:
// resolving the name (error: the resolver's code) and connecting (error: errno, ETIMEDOUT when
// the time ran out).
enum class OpenStep { None, Open, ApplySettings, WriteSettings, SetTimeouts, Resolve, Connect };

struct OpenedLine {
    // The open line, when failedStep is None.
    std::unique_ptr<SerialLine> line;
    OpenStep failedStep = OpenStep::None;
    // The platform's error number for the failed step.
    int error = 0;
    // Identifies the line in messages once the open step passed; -1 before.
    long handle = -1;
    // False when the line's own settings could not be read: the open goes on, but closing
    // cannot restore them.
    bool settingsRead = true;
    // The failure in words, when the platform has its own (a resolver's message).
    std::string reason;
};

OpenedLine OpenLine(const LineEndpoint& endpoint, const LineSettings& settings);

}  // namespace platform

#endif
