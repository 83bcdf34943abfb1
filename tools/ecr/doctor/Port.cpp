/*
 * Follows a port number to a device in the steps the messages describe: number to devicePort key,
 * key to COM name, COM name to device, and last the check of that device. A step that leaves the
 * library nothing to open fails the report and ends the check, so each later step can rely on the
 * earlier ones.
 */
#include "tools/ecr/doctor/Port.h"

#include <cstdlib>
#include <string>

#include "tools/ecr/doctor/Device.h"
#include "tools/ecr/doctor/Text.h"

namespace doctor {

bool checkLine(Report& r, const Config& c, int port, std::string* opened) {
    r.heading("Port " + std::to_string(port) + " and its device");
    const Key* portKey = config::DevicePortKey(static_cast<unsigned short>(port));
    if (portKey == nullptr) {
        r.fail("port number " + std::to_string(port) +
                   " has no devicePort key (only 0 to 3 have one): the library takes the name "
                   "\"RS232\", which is not a COM name, and opens nothing",
               "call newAPI with the port number whose devicePort key names your COM port "
               "(1 for devicePort1)");
        return false;
    }
    const char* key = portKey->lookup;
    const char* written = c.text(key);
    // A key that is not written takes its default name, and the source text says so, to spare the
    // user a search for a line that is not in the file.
    const std::string name = written != nullptr ? written : portKey->fallbackText;
    const std::string source = std::string(key) + (written != nullptr ? "" : ", by default");
    if (name.size() >= kNameBuffer) {
        r.fail("port name " + inQuotes(name) + " (" + source + ") is " +
                   std::to_string(name.size()) +
                   " characters long; the library takes at most 19 and opens nothing",
               "name the port COM1 to COM32 and map it to its device in [COMPORTS]");
        return false;
    }
    if (name.compare(0, 3, "COM") != 0) {
        std::string mend;
        // Chooses the advice by the likely slip: "com1" needs capitals, "/dev/ttyUSB0" is a device
        // path that belongs in [COMPORTS], and anything else gets the general advice.
        if (lower(name).compare(0, 3, "com") == 0) {
            mend = "write COM in capitals";
        } else if (name[0] == '/') {
            mend = std::string("write ") + portKey->name +
                   " = COM1 and, in [COMPORTS], COM1 = " + name;
        } else {
            mend = "name the port COM1 to COM32 and map it to its device in [COMPORTS]";
        }
        r.fail("port " + std::to_string(port) + " is named " + inQuotes(name) + " (" + source +
                   "), which does not begin with COM: the library opens nothing (\"Port "
                   "inconnu.\")",
               mend);
        return false;
    }
    // atoi reads the leading digits only and gives 0 when there are none, so "COM" alone falls
    // under the warning.
    const int number = std::atoi(name.c_str() + 3);
    // Only a warning, with no return, because the library goes on with such a name too.
    if (number < 1 || number > 32)
        r.warn(name +
                   " is not COM1 to COM32: the library prints \"illegal comport number\" "
                   "(and goes on)",
               "name the port COM1 to COM32");
    const std::string mapped = c.text("COMPORTS:" + name, "");
    // COM names count from 1 and ttyS devices from 0, so an unmapped COM1 is /dev/ttyS0. An empty
    // entry is treated like a missing one.
    const std::string device = mapped.empty() ? "/dev/ttyS" + std::to_string(number - 1) : mapped;
    if (mapped.empty()) {
        r.ok("port " + std::to_string(port) + " is " + name + " (" + source +
             "); [COMPORTS] has no " + name + " entry, so the library opens " + device);
    } else {
        r.ok("port " + std::to_string(port) + " is " + name + " (" + source +
             "); [COMPORTS] maps it to " + device);
    }
    const std::string mapNote =
        "map " + name + " to the terminal's device in [COMPORTS] (" + name + " = /dev/ttyUSB0)";
    // Set before the device is checked, so the caller learns its name even when the check fails.
    // The earlier returns leave the caller's string as it was.
    if (opened != nullptr) *opened = device;
    return checkDevice(r, device, mapNote);
}

}  // namespace doctor
