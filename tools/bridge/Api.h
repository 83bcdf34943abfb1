// The bridge's HTTP API under /v1 and its status page at /: one request in, one response out,
// after the checks of Access. The WebSocket of a terminal's events is admitted here too.
#ifndef VESKA_TOOLS_BRIDGE_API_H
#define VESKA_TOOLS_BRIDGE_API_H

#include <boost/beast/http.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/bridge/Access.h"
#include "tools/bridge/Config.h"
#include "tools/bridge/OperationStore.h"
#include "tools/bridge/TerminalHost.h"

namespace bridge {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

class Api {
  public:
    Api(const Config& config, Access& access, std::vector<std::unique_ptr<TerminalHost>>& hosts,
        OperationStore& store);

    Response handle(const Request& request);
    // A WebSocket upgrade to /v1/terminals/{name}/events[?after=N]: the terminal, or nullptr
    // with *refusal to send. *after: the last sequence number the client saw (0: none);
    // *subprotocol: the client offered "veska.v1", which the answer then names.
    TerminalHost* admitEvents(const Request& request, Response* refusal, uint64_t* after,
                              bool* subprotocol);
    // An error response in the API's form.
    static Response Error(const Request& request, http::status status, const std::string& text);

  private:
    // Host and Origin; *cors is set when the answer carries CORS headers for the origin.
    bool admit(const Request& request, Response* refusal, bool* cors);
    Response route(const Request& request, const std::vector<std::string>& path,
                   const std::map<std::string, std::string>& query);
    Response startOperation(const Request& request, TerminalHost& host);
    Response cancel(const Request& request, const std::string& id);
    Response input(const Request& request, const std::string& id);
    Response journal(const Request& request, const std::map<std::string, std::string>& query);
    Response journalEntry(const Request& request, const std::string& id);
    Response resolve(const Request& request, const std::string& id);
    TerminalHost* host(const std::string& name);

    const Config& config_;
    Access& access_;
    std::vector<std::unique_ptr<TerminalHost>>& hosts_;
    OperationStore& store_;
};

}  // namespace bridge

#endif
