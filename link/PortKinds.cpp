/*
 * Makes a port over a client or server line, as settings.server says, and names both the port and
 * its locks from the line's endpoint.
 */
#include "link/PortKinds.h"

#include <cctype>
#include <string>

#include "platform/TcpClientLine.h"
#include "platform/TcpServerLine.h"
#include "tracing/TraceTexts.h"

namespace {

std::string lockNameOf(const std::string& endpoint) {
    std::string name = "tcp-";
    // "a.b:90" gives "tcp-a_b_90"; the cast keeps isalnum defined for negative chars.
    for (char c : endpoint) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace

std::unique_ptr<CRS232> NewNetworkPort(const platform::TcpSettings& settings) {
    std::unique_ptr<platform::NetworkLine> line;
    if (settings.server)
        line = std::make_unique<platform::TcpServerLine>(settings);
    else
        line = std::make_unique<platform::TcpClientLine>(settings);
    // Read first, because the next statement moves the line into the port.
    const std::string endpoint = line->endpoint();
    return std::make_unique<CRS232>(std::move(line), endpoint, tracing::text::kNetworkPrefix,
                                    lockNameOf(endpoint));
}
