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

// Where a line goes; each other kind of line adds its own alternative.
using LineEndpoint = std::variant<DevicePath>;

// The steps of opening, in order; the first that fails ends the open.
enum class OpenStep { None, Open, ApplySettings, WriteSettings, SetTimeouts };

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
};

OpenedLine OpenLine(const LineEndpoint& endpoint, const LineSettings& settings);

}  // namespace platform

#endif
