/*
 * Builds the configuration text in memory and hands it out only after a trial load. IniText checks
 * the device, streams the sections with the extra lines just ahead of [COMPORTS], and passes the
 * result to readBack. That loads it through a temporary file and follows port 1 in two steps, from
 * number to port name and from name to device. A mismatch in either throws, with the whole text in
 * the message.
 */
#include "tests/support/IniWriter.h"

#include <iniparser.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "message/PortNames.h"
#include "tests/support/DeviceGuard.h"

namespace testing_support {

namespace {

constexpr unsigned short kPortNumber = 1;
constexpr const char* kPortName = "COM1";

int quiet(const char*, ...) {
    return 0;
}

// What the configuration reader makes of port 1 in text: the port name, and the device
// [COMPORTS] gives it ("" when none, which the library takes as /dev/ttyS<n-1>).
void readBack(const std::string& text, std::string* name, std::string* device) {
    std::string path = (std::filesystem::temp_directory_path() / "veska-ini-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // The callback is global to iniparser: quiet drops its messages for this one load, and nullptr
    // puts the default reporter back. A failed load still shows as a null dictionary.
    iniparser_set_error_callback(quiet);
    dictionary* ini = iniparser_load(path.c_str());
    iniparser_set_error_callback(nullptr);
    // Removed before the null check, so that the throw leaves no file behind.
    unlink(path.c_str());
    if (ini == nullptr) throw std::logic_error("the configuration does not load:\n" + text);
    const PortNameKey key = PortNameKeyFor(kPortNumber);
    *name = iniparser_getstring(ini, key.key, key.fallback);
    const std::string comKey = "COMPORTS:" + *name;
    *device = iniparser_getstring(ini, comKey.c_str(), "");
    // name and device are copies by now; the strings iniparser returned go with the dictionary.
    iniparser_freedict(ini);
}

}  // namespace

std::string IniText(const IniOptions& o) {
    if (o.device.empty())
        throw std::logic_error("no line for COM1: the library would open /dev/ttyS0");
    if (!device_guard::Harmless(o.device))
        throw std::logic_error(o.device + " is a device of this machine, not a line the test made");
    std::ostringstream ini;
    ini << "[TIMEOUTS]\nACKTIMEOUT = " << o.ackTimeout << "\nOPRTIMEOUT = " << o.oprTimeout
        << "\nTRNSTIMEOUT = " << o.trnsTimeout << "\nENDDAYTIMEOUT = " << o.endDayTimeout
        << "\nCALLBACKTIMEOUT = " << o.callbackTimeout << "\nETOPUPTIMEOUT = " << o.eTopUpTimeout
        << "\n[NETWORK]\nSupport = RS232\n"
        << "[RS232]\nBAUDRATE = " << o.baudRate << "\ndevicePort1 = " << kPortName << "\n"
        << "[PARAM]\nTRCMODE = " << o.trcMode << "\nACK = " << o.ack << "\nCRC = " << o.crc
        << "\nCBCK = " << o.cbck << "\n"
        << o.extra;
    // Without this break an extra of "A = 1" would run on as "A = 1[COMPORTS]" and the section
    // would be lost.
    if (!o.extra.empty() && o.extra.back() != '\n') ini << "\n";
    ini << "[COMPORTS]\n" << kPortName << " = " << o.device << "\n";
    const std::string text = ini.str();
    std::string name, device;
    readBack(text, &name, &device);
    if (name != kPortName || device != o.device)
        throw std::logic_error("port 1 leads to " + name + " on \"" + device + "\", not to " +
                               o.device + ":\n" + text);
    return text;
}

}  // namespace testing_support
