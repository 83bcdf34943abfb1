// A simulator scenario, in the low-level "frames" form, that plays the terminal's side of one
// logged operation: each register frame is expected, each terminal frame sent after the delay
// the trace shows.
#ifndef VESKA_TOOLS_TRACE_SCENARIOWRITER_H
#define VESKA_TOOLS_TRACE_SCENARIOWRITER_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/trace/TraceModel.h"

namespace trace {

struct ScenarioOptions {
    // Put placeholders (marked with notes) where the trace mode left out what the terminal
    // sent, instead of notes alone.
    bool fill = false;
};

struct Scenario {
    nlohmann::ordered_json json;
    // What the scenario cannot play as it was: one line each, for standard error.
    std::vector<std::string> gaps;
};

Scenario MakeScenario(const Operation& op, const ScenarioOptions& options);

}  // namespace trace

#endif
