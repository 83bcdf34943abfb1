// What veska-bridge serves and how: its terminals, where it listens, who may call it, and its
// limits. Read from one JSON file, or built from the quick start's command line.
#ifndef VESKA_TOOLS_BRIDGE_CONFIG_H
#define VESKA_TOOLS_BRIDGE_CONFIG_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "veska/Terminal.h"

namespace bridge {

// The fixed port a till finds the bridge on when nothing else is configured.
constexpr unsigned short kDefaultPort = 8765;

struct TerminalConfig {
    std::string name;        // in the URLs: letters, digits, '-', '_', '.'
    int port = 1;            // the library's port number (the [COMPORTS] line of ECREFTApi.ini)
    bool simulator = false;  // the status page offers its test payment on this one
};

// The typed fields of an operation request and the tags they fill.
struct Fields {
    std::string amountTag = "0004";
    int amountWidth = 0;      // left-padded with zeros to this many digits; 0 leaves it as it is
    std::string currencyTag;  // "" when the terminal's currency is fixed: checked, not sent
    std::string currency = "EUR";  // the terminals' currency, when currencyTag is ""
    std::string transactionTag = "0016";
};

struct Limits {
    size_t maxBodyBytes = 16 * 1024;
    size_t maxHeaderBytes = 8 * 1024;
    size_t maxConnections = 64;  // HTTP connections; the idlest is closed for a new one
    size_t maxWebSockets = 64;
    int idleSeconds = 30;
    int inputWaitSeconds = 110;    // how long an input request waits for the cash register
    size_t keptEvents = 2000;      // per terminal, for replay
    size_t keptOperations = 1000;  // ended operations kept by id
};

struct Config {
    std::string address = "127.0.0.1";
    unsigned short port = kDefaultPort;
    std::string tokenFile;
    // Origins allowed besides the bridge's own ("https://till.example.com").
    std::vector<std::string> allowedOrigins;
    // Host header values allowed besides the loopback names with the port ("till-pc:8765").
    std::vector<std::string> allowedHosts;
    veska::Directories directories;
    std::vector<TerminalConfig> terminals;
    Fields fields;
    Limits limits;
};

class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws ConfigError naming the file and what is wrong.
Config ReadConfigFile(const std::string& path);
// "ADDRESS:PORT", "[::1]:PORT" or ":PORT" (the default address); loopback addresses only.
void ParseListen(const std::string& text, Config* config);
// "NAME=PORT"
TerminalConfig ParseTerminal(const std::string& text);
// The checks every configuration passes, whatever it came from.
void Check(const Config& config);

}  // namespace bridge

#endif
