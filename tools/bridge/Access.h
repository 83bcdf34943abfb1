// Who may call the bridge. A page of another site in the same browser must not start a
// payment: the Host header must name the bridge (a rebound DNS name does not), an Origin must
// be the bridge's own or one the configuration allows (never a wildcard), and every API call
// and WebSocket shows the bearer token.
#ifndef VESKA_TOOLS_BRIDGE_ACCESS_H
#define VESKA_TOOLS_BRIDGE_ACCESS_H

#include <set>
#include <string>
#include <string_view>

#include "tools/bridge/Config.h"

namespace bridge {

class Access {
  public:
    Access(const Config& config, std::string token);

    // Once the listening port is known (it may have been 0).
    void setPort(unsigned short port);

    bool hostAllowed(std::string_view host) const;
    enum class Origin {
        None,     // no Origin header: not a browser's cross-site call (curl, a till's service)
        Same,     // the bridge's own page
        Allowed,  // a site the configuration allows: answered with CORS headers
        Refused,
    };
    Origin origin(std::string_view origin) const;
    // "Authorization: Bearer <token>".
    bool bearer(std::string_view authorization) const;
    // A WebSocket from a browser, which cannot set headers, offers the token as the
    // subprotocol "veska.bearer.<token>" beside "veska.v1".
    bool subprotocolToken(std::string_view protocols) const;

  private:
    const Config& config_;
    const std::string token_;
    std::set<std::string> hosts_;
};

}  // namespace bridge

#endif
