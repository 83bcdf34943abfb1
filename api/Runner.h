// The run of one operation on a session, for a host: its claim of the session, its start and
// end in the trace and the journal, and the exchange loop with the terminal in between.
#ifndef VESKA_API_RUNNER_H
#define VESKA_API_RUNNER_H

#include <string>

#include "api/Host.h"
#include "api/Outcome.h"
#include "message/Operations.h"

namespace VESKA_ECR_INTERFACE {

class Session;

// Runs op with input on the session. Refused at once with "106C" while another operation
// holds the session; an abort is never refused: it goes to the operation under way.
Outcome RunOperation(Session& session, const operations::Operation& op, const std::string& input,
                     Host& host);

// The exchange loop of the operation under way (session.run names its function and request):
// the request, the terminal's requests served through host, the final response.
Outcome RunExchange(Session& session, Host& host);

}  // namespace VESKA_ECR_INTERFACE

#endif
