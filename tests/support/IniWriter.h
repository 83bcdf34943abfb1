// The one writer of the tests' Config/ECREFTApi.ini: port 1 is COM1 on a line the test made.
// The text is read back with the library's reader and mapping before it is used, so that no
// extra text (a line ending in a backslash continues onto the next) can swallow or override the
// mapping and leave COM1 to fall back to the machine's /dev/ttyS0.
#ifndef VESKA_TESTS_SUPPORT_INIWRITER_H
#define VESKA_TESTS_SUPPORT_INIWRITER_H

#include <string>

namespace testing_support {

struct IniOptions {
    std::string device;  // COM1's line: a pty or a path the test made; never empty
    int ack = 0;
    int crc = 0;
    int cbck = 0;
    int trcMode = 255;
    int baudRate = 115200;
    // In seconds.
    int ackTimeout = 1;
    int oprTimeout = 1;
    int trnsTimeout = 1;
    int endDayTimeout = 1;
    int callbackTimeout = 1;
    int eTopUpTimeout = 1;
    std::string extra;  // further lines, written before [COMPORTS]
};

// Throws std::logic_error when port 1 would lead anywhere but options.device, or when the
// device is a character device other than a pseudo-terminal (or /dev/null and its kin).
std::string IniText(const IniOptions& options);

}  // namespace testing_support

#endif
