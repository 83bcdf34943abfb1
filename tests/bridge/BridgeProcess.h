// veska-bridge as its users run it, for the tests: a shop directory whose terminals are
// simulators on ptys, the bridge as a separate process on a free loopback port, and the two
// kinds of client a till uses (HTTP requests and a WebSocket of events).
#ifndef VESKA_TESTS_BRIDGE_BRIDGEPROCESS_H
#define VESKA_TESTS_BRIDGE_BRIDGEPROCESS_H

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/tools/ToolProcess.h"

namespace bridge_test {

using Json = nlohmann::ordered_json;

// The shop's directory (the current one, a Workspace) with one simulator per terminal, port
// 1, 2, ... in order; each scenario is a JSON text ("" for the friendly terminal).
class Shop {
  public:
    explicit Shop(const std::vector<std::string>& scenarios);
    tools_test::Simulator& simulator(size_t i) { return *simulators_.at(i); }
    // "--terminal lane1=1 ..." for as many lanes as simulators.
    std::vector<std::string> terminalArgs() const;

  private:
    std::vector<std::unique_ptr<tools_test::Simulator>> simulators_;
};

class Bridge {
  public:
    // veska-bridge --dir . --listen 127.0.0.1:0 --token-file token, then args.
    explicit Bridge(const std::vector<std::string>& args);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    bool running() const { return port_ != 0; }
    unsigned short port() const { return port_; }
    const std::string& token() const { return token_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    int stop(int sig = 15);
    std::string log() const;

  private:
    std::unique_ptr<testing_support::Program> program_;
    std::string logFile_;
    unsigned short port_ = 0;
    std::string token_;
};

struct Reply {
    int status = 0;                              // 0: no answer
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    Json json() const { return Json::parse(body, nullptr, false); }
};

// One request on a connection of its own (Connection: close), read to the end. headers
// replace the defaults: Host (the bridge's), Authorization (its token), Content-Type.
Reply Request(const Bridge& bridge, const std::string& method, const std::string& target,
              const std::string& body = "", const std::map<std::string, std::string>& headers = {});
// The bytes as given, and what came back until the bridge closed or timeoutMs passed.
std::string RawExchange(unsigned short port, const std::string& bytes, int timeoutMs = 3000);
// A loopback TCP connection; -1 on failure.
int Connect(unsigned short port);

// Waits until GET /v1/operations/{id} says "ended" (up to timeoutMs): the record.
Json AwaitEnded(const Bridge& bridge, const std::string& id, int timeoutMs = 10000);

// A WebSocket of a terminal's events.
class Events {
  public:
    // /v1/terminals/{name}/events[?after=N], the token as the browser's subprotocol or as a
    // header.
    Events(const Bridge& bridge, const std::string& terminal, unsigned long long after = 0,
           bool tokenAsSubprotocol = true);
    ~Events();
    bool open() const;
    // The next event (null after timeoutMs or once closed).
    Json next(int timeoutMs = 10000);
    // Events up to the first of this type (for this operation, when given); null when none
    // came in time. Every event read is kept in seen().
    Json until(const std::string& type, const std::string& operationId = "", int timeoutMs = 10000);
    const std::vector<Json>& seen() const { return seen_; }
    void close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<Json> seen_;
};

// The ECREFTApi.ini of ports 1..n on these ptys, with time-outs long enough for a person.
std::string LinesConfig(const std::vector<std::string>& ptys);

}  // namespace bridge_test

#endif
