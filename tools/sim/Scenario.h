// What the simulated terminal plays, per function identifier: high-level steps or exact frames.
// Loaded from the JSON file described in docs/scenario-format.md; a file that is wrong in any
// way is refused whole, so the simulator never starts half-configured.
#ifndef VESKA_TOOLS_SIM_SCENARIO_H
#define VESKA_TOOLS_SIM_SCENARIO_H

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

struct Step {
    enum class Kind {
        Display,       // text
        Print,         // text
        Input,         // text; expect when hasExpect
        Intermediate,  // text
        Request,       // fct, dc
        Delay,         // number (ms)
        Final,         // final, dc
        Silent,
        Nk,       // number
        Ot,       // number
        AkEmpty,  // number
        NkEmpty,  // number
        Garbage,  // text (bytes)
        Overlong,
        Cut,
        SplitHeader,  // number (ms)
        Unexpected,   // fct
        Close,
        Reset,      // on TCP: the connection ends with a reset; elsewhere the same as Close
        Abortable,  // number (ms to wait for an abort request), dc (the final it then sends)
    };
    enum class FinalForm { Container, None, Default };

    Kind kind = Kind::Delay;
    std::string text;
    std::string fct;
    std::string dc;
    std::string expect;
    bool hasExpect = false;
    int number = 0;
    FinalForm final = FinalForm::Container;
    int line = 0;  // where it stands in the file, for messages
};

struct FrameStep {
    enum class Kind { Expect, Send, Raw, Note };
    Kind kind = Kind::Note;
    std::string type;  // Expect, Send
    std::string data;  // Send: the frame data; Raw: the bytes; Note: the remark
    int delayMs = 0;
    int timeoutMs = 30000;
    int line = 0;
};

struct FunctionScript {
    bool lowLevel = false;
    std::vector<Step> steps;
    std::vector<FrameStep> frames;
};

struct Scenario {
    std::string file;
    std::optional<bool> ack;
    std::optional<bool> crc;
    std::map<std::string, FunctionScript> functions;  // "*" stands for every other function

    // The script for fct, or nullptr when the default terminal plays it.
    const FunctionScript* find(const std::string& fct) const;
};

// Raised with a message of the form "FILE:LINE: what is wrong".
class ScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

Scenario LoadScenario(const std::string& path);
// The same from text already read; file names the source in messages.
Scenario ParseScenario(const std::string& text, const std::string& file);

}  // namespace sim

#endif
