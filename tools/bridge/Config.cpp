/*
 * Turns text into a Config and then judges whether that Config is fit to use. ReadConfigFile fills
 * one from JSON and hands the listen text to ParseListen; ParseListen and ParseTerminal can also
 * be called by themselves on single NAME=PORT or ADDRESS:PORT texts. The parsers look at form,
 * while Check looks at the finished whole, duplicates included, so it has to run after the last
 * value is set. Settings that are not given keep the defaults of the structs, and bad input is
 * reported as ConfigError.
 */
#include "tools/bridge/Config.h"

#include <arpa/inet.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace bridge {

namespace {

using nlohmann::json;

bool isLoopback(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool goodName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    // The cast matters: isalnum is undefined for a negative value, which a plain char can hold for
    // bytes above 127.
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// Leaves *out alone when the key is absent, which is how defaults survive a partial file. A value
// of the wrong type throws a json exception, which ReadConfigFile turns into a ConfigError.
template <typename T>
void take(const json& object, const char* key, T* out) {
    if (object.contains(key)) *out = object.at(key).get<T>();
}

}  // namespace

void ParseListen(const std::string& text, Config* config) {
    // The last colon splits the text, because an IPv6 address has colons of its own: "[::1]:8765"
    // gives "[::1]" and "8765", and the brackets are then stripped, since inet_pton in Check does
    // not accept them.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) throw ConfigError("listen: ADDRESS:PORT, not '" + text + "'");
    std::string address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    const std::string port = text.substr(colon + 1);
    // The length and digit tests come before stoi, so it never sees text it would throw on: five
    // digits are at most 99999, which fits an int and is then compared with 65535.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535)
        throw ConfigError("listen: the port of '" + text + "' is not a number up to 65535");
    // Both fields are written after the last check, so a ConfigError leaves *config as it was. An
    // empty address, as in ":9000", keeps the one already there.
    if (!address.empty()) config->address = address;
    config->port = static_cast<unsigned short>(std::stoi(port));
}

// Splits at the first '=', so "a=b=3" fails on the port "b=3". Neither the name nor the port's
// range is judged here: "=5" and "till=999" both get through, and Check rejects them.
TerminalConfig ParseTerminal(const std::string& text) {
    const size_t equals = text.find('=');
    TerminalConfig t;
    if (equals == std::string::npos) throw ConfigError("terminal: NAME=PORT, not '" + text + "'");
    t.name = text.substr(0, equals);
    const std::string port = text.substr(equals + 1);
    if (port.empty() || port.size() > 3 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        throw ConfigError("terminal '" + t.name + "': the port is a number, not '" + port + "'");
    t.port = std::stoi(port);
    return t;
}

// Throws at the first rule broken and changes nothing.
void Check(const Config& config) {
    if (!isLoopback(config.address))
        throw ConfigError("listen: " + config.address +
                          " is not a loopback address; the bridge serves this machine only");
    if (config.tokenFile.empty()) throw ConfigError("no token file");
    if (config.terminals.empty()) throw ConfigError("no terminal");
    std::set<std::string> names;
    std::set<int> ports;
    for (const TerminalConfig& t : config.terminals) {
        if (!goodName(t.name))
            throw ConfigError("terminal name '" + t.name +
                              "': 1 to 64 letters, digits, '-', '_' or '.'");
        if (t.port < 1 || t.port > 255)
            throw ConfigError("terminal '" + t.name + "': port 1 to 255");
        // insert reports false in .second when the value is already in the set, so one call both
        // tests for a duplicate and records the name for the terminals that follow.
        if (!names.insert(t.name).second) throw ConfigError("terminal '" + t.name + "' twice");
        if (!ports.insert(t.port).second)
            throw ConfigError("port " + std::to_string(t.port) + " named by two terminals");
    }
    // The order of the tests matters: an empty origin has no "://" and is refused there, before
    // back() is called on it, which would be undefined. The final slash is refused because a
    // browser's Origin header carries none.
    for (const std::string& origin : config.allowedOrigins)
        if (origin == "*" || origin == "null" || origin.find("://") == std::string::npos ||
            origin.back() == '/')
            throw ConfigError("allowed origin '" + origin +
                              "': a scheme, a host and an optional port, such as "
                              "https://till.example.com (no wildcard)");
    if (config.limits.maxBodyBytes == 0 || config.limits.maxConnections == 0 ||
        config.limits.idleSeconds <= 0)
        throw ConfigError("limits: every limit is above 0");
}

Config ReadConfigFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw ConfigError(path + ": cannot be read");
    Config config;
    try {
        // The arguments after the stream mean no callback, exceptions on bad syntax, and comments
        // in the file are skipped.
        const json j = json::parse(in, nullptr, true, true);
        if (j.contains("listen")) ParseListen(j.at("listen").get<std::string>(), &config);
        take(j, "token_file", &config.tokenFile);
        take(j, "allowed_origins", &config.allowedOrigins);
        take(j, "allowed_hosts", &config.allowedHosts);
        if (j.contains("directories")) {
            const json& d = j.at("directories");
            take(d, "working", &config.directories.working);
            take(d, "config", &config.directories.config);
            take(d, "log", &config.directories.log);
            take(d, "journal", &config.directories.journal);
        }
        // The one top-level key that is required: at() throws when it is missing, as it does for a
        // terminal without name or port. An empty list gets through here and is left for Check to
        // refuse.
        for (const json& t : j.at("terminals")) {
            TerminalConfig terminal;
            terminal.name = t.at("name").get<std::string>();
            terminal.port = t.at("port").get<int>();
            take(t, "simulator", &terminal.simulator);
            config.terminals.push_back(terminal);
        }
        if (j.contains("fields")) {
            const json& f = j.at("fields");
            take(f, "amount_tag", &config.fields.amountTag);
            take(f, "amount_width", &config.fields.amountWidth);
            take(f, "currency_tag", &config.fields.currencyTag);
            take(f, "currency", &config.fields.currency);
            take(f, "transaction_tag", &config.fields.transactionTag);
        }
        if (j.contains("limits")) {
            const json& l = j.at("limits");
            take(l, "max_body_bytes", &config.limits.maxBodyBytes);
            take(l, "max_connections", &config.limits.maxConnections);
            take(l, "max_websockets", &config.limits.maxWebSockets);
            take(l, "idle_seconds", &config.limits.idleSeconds);
            take(l, "input_wait_seconds", &config.limits.inputWaitSeconds);
            take(l, "kept_events", &config.limits.keptEvents);
            take(l, "kept_operations", &config.limits.keptOperations);
        }
    } catch (const json::exception& e) {
        throw ConfigError(path + ": " + e.what());
    } catch (const ConfigError& e) {
        // ParseListen does not know the file, so its message is thrown again with the path in
        // front.
        throw ConfigError(path + ": " + e.what());
    }
    // The result has not been through Check; the caller has to do that.
    return config;
}

}  // namespace bridge
