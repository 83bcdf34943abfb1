#include "tools/ecr/doctor/ConnectionMode.h"

#include <string>

#include "tools/ecr/doctor/Text.h"

namespace doctor {

bool checkConnectionMode(Report& r, const Config& c) {
    r.heading("Connection mode");
    const std::string support = c.text(config::kSupport.lookup, config::kSupport.fallbackText);
    if (support.size() >= kNameBuffer) {
        r.fail("NETWORK:Support is " + std::to_string(support.size()) +
                   " characters long; the library takes at most 19 and refuses it: no operation "
                   "reaches the terminal",
               "write Support = RS232 in [NETWORK]");
        return false;
    }
    if (support != "RS232" && support != "TCP") {
        const bool caseOnly = lower(support) == "rs232" || lower(support) == "tcp";
        const std::string written = lower(support) == "tcp" ? "TCP" : "RS232";
        r.fail("connection mode " + inQuotes(support) +
                   (caseOnly
                        ? " is not written " + written + " (the library compares case-sensitively)"
                        : std::string(" is not supported: the modes are RS232 and TCP")) +
                   "; no operation reaches the terminal",
               "write Support = RS232 (serial line) or Support = TCP (network) in [NETWORK]");
        return false;
    }
    r.ok(support);
    return true;
}

bool isNetwork(const Config& c) {
    return c.text(config::kSupport.lookup, config::kSupport.fallbackText) == "TCP";
}

}  // namespace doctor
