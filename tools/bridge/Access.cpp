/*
 * Decides from header texts alone whether a caller may use the bridge. setPort() builds the set of
 * lower-case "host:port" names that both the Host and the Origin check consult, so it must run
 * again when the real port becomes known. The two token checks work independently of that set.
 */
#include "tools/bridge/Access.h"

#include <algorithm>
#include <cctype>

#include "tools/bridge/Token.h"

namespace bridge {

namespace {

std::string lower(std::string_view text) {
    // The copy leaves the caller's header untouched; tolower gets an unsigned char because a
    // negative value is undefined there.
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

Access::Access(const Config& config, std::string token)
    : config_(config), token_(std::move(token)) {
    setPort(config.port);
}

void Access::setPort(unsigned short port) {
    // Names built for an earlier port must not stay valid.
    hosts_.clear();
    const std::string p = ":" + std::to_string(port);
    // An IPv6 address needs brackets before a port: "::1" becomes "[::1]:8080".
    const std::string address = config_.address.find(':') != std::string::npos
                                    ? "[" + config_.address + "]"
                                    : config_.address;
    for (const std::string& h :
         {address, std::string("localhost"), std::string("127.0.0.1"), std::string("[::1]")})
        hosts_.insert(lower(h + p));
    // Configured names are taken as written, with no port added.
    for (const std::string& h : config_.allowedHosts) hosts_.insert(lower(h));
}

bool Access::hostAllowed(std::string_view host) const {
    return hosts_.count(lower(trim(host))) != 0;
}

Access::Origin Access::origin(std::string_view origin) const {
    if (origin.empty()) return Origin::None;
    const std::string o = lower(trim(origin));
    const std::string scheme = "http://";
    if (o.compare(0, scheme.size(), scheme) == 0 && hosts_.count(o.substr(scheme.size())) != 0)
        return Origin::Same;
    for (const std::string& allowed : config_.allowedOrigins)
        if (lower(allowed) == o) return Origin::Allowed;
    return Origin::Refused;
}

bool Access::bearer(std::string_view authorization) const {
    authorization = trim(authorization);
    const std::string_view scheme = "bearer ";
    // The scheme matches in any case, the token exactly as sent.
    if (authorization.size() <= scheme.size() ||
        lower(authorization.substr(0, scheme.size())) != scheme)
        return false;
    return SameSecret(trim(authorization.substr(scheme.size())), token_);
}

bool Access::subprotocolToken(std::string_view protocols) const {
    const std::string_view prefix = "veska.bearer.";
    bool found = false;
    while (!protocols.empty()) {
        const size_t comma = protocols.find(',');
        const std::string_view one = trim(protocols.substr(0, comma));
        if (one.substr(0, prefix.size()) == prefix)
            found |= SameSecret(one.substr(prefix.size()), token_);
        protocols =
            comma == std::string_view::npos ? std::string_view() : protocols.substr(comma + 1);
    }
    return found;
}

}  // namespace bridge
