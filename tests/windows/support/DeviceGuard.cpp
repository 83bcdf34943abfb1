// The device guard of the tests under Wine. A Windows program cannot see which Linux device a COM
// port leads to: the run itself (tests/windows/wine-session.sh) keeps the machine's serial devices
// out of reach and maps each COM port a test may use to a link of its own. Here a test may name a
// COM port only when the run mapped it (VESKA_WINE_PORTS, "COM5 COM6"), and any other path that
// is not a device.
#include "tests/support/DeviceGuard.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace device_guard {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool Harmless(const std::string& path) {
    std::string name = upper(path);
    if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
    const bool device = name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0 ||
                        path.rfind("\\\\.\\", 0) == 0 || path.rfind("/dev/", 0) == 0;
    if (!device) return true;
    const char* mapped = std::getenv("VESKA_WINE_PORTS");
    std::istringstream ports(mapped != nullptr ? mapped : "");
    std::string port;
    while (ports >> port)
        if (upper(port) == name) return true;
    return false;
}

void SetRefusal(Refusal) {}

}  // namespace device_guard
