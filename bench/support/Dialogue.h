// The byte sequences of the benchmarked operations, as they cross the line: every frame the
// cash register sends and every frame the terminal answers, in order.
#ifndef VESKA_BENCH_DIALOGUE_H
#define VESKA_BENCH_DIALOGUE_H

#include <string>
#include <vector>

namespace bench {

struct Step {
    bool fromEcr;       // sent by the cash register, or by the terminal
    std::string bytes;  // one whole frame
};

using Script = std::vector<Step>;

// A frame as it crosses the line: marker, type, 4-digit length, data (no trailer).
std::string Frame(const std::string& type, const std::string& data);

// What the host passes and what the terminal sends for one operation.
struct Operation {
    std::string fct;     // function identifier of the operation
    std::string input;   // the host's request container
    std::string result;  // the first output the host must get
    Script script;
};

// EchoTest: one request, one final response.
Operation EchoTest(bool acknowledged);
// Payment: the request, two display requests, one print request of about 1 KB, the final
// response.
Operation Payment(bool acknowledged);

// The first steps of the operation up to the point where the terminal, having taken the
// request, stays silent.
Script UpToTheWait(const Operation& op, bool acknowledged);

}  // namespace bench

#endif
