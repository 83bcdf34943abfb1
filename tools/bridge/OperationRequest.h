// The JSON body of a request for an operation, read into the library's operation and request
// container: typed fields for the common items (amount, currency, transaction number), items
// by tag, or the exact container text.
//
//   {"operation": "Payment", "amount": 1250, "currency": "EUR", "items": {"0016": "000123"}}
//   {"operation": "TransLog", "raw": "..."}
#ifndef VESKA_TOOLS_BRIDGE_OPERATIONREQUEST_H
#define VESKA_TOOLS_BRIDGE_OPERATIONREQUEST_H

#include <stdexcept>
#include <string>

#include "tools/bridge/Config.h"
#include "tools/bridge/Json.h"
#include "veska/Container.h"
#include "veska/Terminal.h"

namespace bridge {

// What is wrong with a request, with the HTTP status that says so (400 or 422).
class RequestError : public std::runtime_error {
  public:
    RequestError(int code, const std::string& what) : std::runtime_error(what), status(code) {}
    int status;
};

struct OperationRequest {
    veska::Operation operation = veska::Operation::EchoTest;
    veska::Container request;
    Json shown;  // its items, masked, as the API shows them
};

// "Payment", "payment": any of the eighteen.
bool OperationByName(const std::string& name, veska::Operation* operation);
OperationRequest ReadOperationRequest(const Json& body, const Fields& fields);
// {"TAG": "value", "AXXX": {...a group...}} or [{"tag": T, "value": V} | {"tag": T, "items": ...}]
veska::Container ReadItems(const Json& items);
// An input answer: {"items": ...} or {"raw": "..."}.
veska::Container ReadAnswer(const Json& body);

}  // namespace bridge

#endif
