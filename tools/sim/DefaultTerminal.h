// The friendly terminal: how the simulator answers a function that no scenario names. It keeps
// a little state (session, transactions of the day) so that its answers hang together.
#ifndef VESKA_TOOLS_SIM_DEFAULTTERMINAL_H
#define VESKA_TOOLS_SIM_DEFAULTTERMINAL_H

#include <string>
#include <vector>

#include "tools/sim/Scenario.h"

namespace sim {

class DefaultTerminal {
  public:
    // The steps that answer the request fct carrying dc, ending with the final response.
    std::vector<Step> plan(const std::string& fct, const std::string& dc);
    // Only the final response's container (for {"final": "default"}).
    std::string finalResponse(const std::string& fct, const std::string& dc);

  private:
    struct Transaction {
        std::string number, kind, amount, authorisation, when;
    };

    Transaction record(const std::string& kind, const std::string& dc);
    std::string transactionItems(const Transaction& t) const;
    std::string totalsItems() const;

    int session_ = 0;
    int sequence_ = 0;
    std::vector<Transaction> day_;
};

}  // namespace sim

#endif
