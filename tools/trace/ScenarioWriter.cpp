/*
 * Turns one logged operation into a JSON script that lets a simulator stand in for the terminal. A
 * single walk over the steps makes register frames into expectations and terminal frames into
 * delayed sends; remarks go into the script as notes, and what cannot be replayed faithfully goes
 * into a separate list of gaps. Delays count from the frame before, so the walk carries that
 * frame's stamp along and moves it on after each frame. The finished script is filed under the
 * operation's function identifier, next to the dialogue flags.
 */
#include "tools/trace/ScenarioWriter.h"

#include <algorithm>
#include <cctype>

#include "link/FrameFormat.h"
#include "tools/trace/Container.h"
#include "tools/trace/Functions.h"
#include "tools/trace/TextPrinter.h"

namespace trace {

namespace {

using Json = nlohmann::ordered_json;

constexpr int64_t kMaxDelayMs = 600000;      // the simulator's bound
constexpr int64_t kDefaultExpectMs = 30000;  // the simulator's own wait for a register frame

// Goes from lead byte to lead byte, n being the number of continuation bytes that must follow. A
// stray continuation byte makes it false; an empty string passes.
bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n;
        if (c < 0x80) {
            n = 0;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
        } else {
            return false;
        }
        // The last continuation byte sits at i + n, so this bound must hold before the loop below
        // reads it. A three-byte lead at the end of a 5-byte string has i = 4 and n = 2: 6 >= 5,
        // refused.
        if (i + n >= s.size() && n > 0) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

// A value the trace masked: 6 digits, stars, 4 digits (card numbers never reach the file).
bool maskedCardNumber(const std::string& v) {
    // The length test comes first because v.size() - 4 is unsigned and would wrap for a very short
    // value. With 16 characters, positions 0-5 and 12-15 must be digits and 6-11 stars.
    if (v.size() < 13 || v.size() > 19) return false;
    for (size_t i = 0; i < v.size(); ++i) {
        bool edge = i < 6 || i >= v.size() - 4;
        if (edge ? !std::isdigit(static_cast<unsigned char>(v[i])) : v[i] != '*') return false;
    }
    return true;
}

// Groups can nest, so the search descends into their items and stops at the first hit.
bool hasMaskedValue(const std::vector<common::Node>& nodes) {
    for (const auto& n : nodes)
        if (n.group ? hasMaskedValue(n.items) : maskedCardNumber(n.value)) return true;
    return false;
}

// Keeps references to the operation and the options, so both must outlive it. run() adds to
// frames_ and gaps_ without clearing them: one writer serves one run.
class Writer {
  public:
    Writer(const Operation& op, const ScenarioOptions& options) : op_(op), options_(options) {}

    Scenario run() {
        Scenario s;
        note("replays the terminal's side of operation #" + std::to_string(op_.index) + " " +
             op_.name + " (" + op_.fct + ") of " + op_.start.text() +
             (op_.result ? ", result " +
                               (op_.result->code.empty() ? std::string("(none)") : op_.result->code)
                         : std::string()) +
             "; trace levels seen: " + LevelsText(op_.levels));
        previous_ = op_.start;
        // Stays true until a frame of either direction has passed; expect() then leaves the
        // opening register frame on the default wait.
        bool first = true;
        for (const auto& step : op_.steps) {
            if (step.kind == StepKind::Frame) {
                if (step.frame.dir == Direction::ToTerminal)
                    expect(step, first);
                else
                    send(step);
                first = false;
                // Moved on after expect() and send(), since both measure from the old value.
                // Events and callbacks do not touch it, so the time they took counts in the next
                // frame's delay.
                previous_ = step.at;
            } else if (step.kind == StepKind::Event) {
                event(step);
            }
        }
        if (!op_.hasEnd) {
            note("the trace of this operation stops here");
            gap("the trace stops before the operation's end: the scenario stops there too");
        }
        if (op_.fct.empty()) gap("the operation's function is not known: the scenario names \"*\"");
        Json script;
        script["frames"] = frames_;
        Json functions;
        functions[op_.fct.empty() ? "*" : op_.fct] = script;
        s.json = Json{{"ack", op_.acknowledged}, {"crc", op_.crc}, {"functions", functions}};
        s.gaps = gaps_;
        return s;
    }

  private:
    int64_t sincePrevious(const Step& step) const {
        // A missing stamp on either side gives no delay at all. The clamp turns a clock that went
        // backwards into 0 and cuts a pause of 900000 ms to 600000.
        if (!previous_.valid() || !step.at.valid()) return 0;
        return std::clamp<int64_t>(step.at.ms() - previous_.ms(), 0, kMaxDelayMs);
    }

    void note(const std::string& text) { frames_.push_back(Json{{"note", text}}); }

    void gap(const std::string& text) {
        gaps_.push_back("operation #" + std::to_string(op_.index) + ": " + text);
    }

    std::string where(const Step& step) const {
        return "line " + std::to_string(step.line) + " (" + step.at.timeText() + ")";
    }

    void expect(const Step& step, bool first) {
        const Frame& f = step.frame;
        if (f.type.empty()) {
            note("the register sent a frame here whose type the trace does not show");
            gap(where(step) +
                ": a register frame of unknown type; the scenario does not wait "
                "for it");
            return;
        }
        Json e{{"expect", f.type}};
        // A register that took long (a host callback, say) gets the time it took, and more.
        int64_t gapMs = sincePrevious(step);
        // Twice the logged gap plus a second, written only when it exceeds the default: 14500 ms
        // gives exactly 30000 and stays implicit, 20000 ms gives 41000.
        if (!first && 2 * gapMs + 1000 > kDefaultExpectMs) e["timeout_ms"] = 2 * gapMs + 1000;
        frames_.push_back(e);
    }

    // Builds message data from what is known without the log: header, function identifier, then
    // the known part of the container. In the acknowledged dialogue, F003 with "000800040000"
    // becomes "FF1F003000800040000". An AK carries the FF1 header in either dialogue and no
    // container.
    std::string placeholder(const Frame& f) const {
        const std::string header = op_.acknowledged ? "FF1" : "FFF";
        if (f.type == "AK") return "FF1" + f.fctHint;
        return header + f.fctHint + f.knownDc;
    }

    void sendJson(const std::string& type, const std::string& data, int64_t delay) {
        frames_.push_back(
            Json{{"send", Json{{"type", type}, {"data", data}}}, {"delay_ms", delay}});
    }

    // Tries the cases from least to most doubtful replay, after setting aside frames that were
    // never logged: intact data is sent as a message, other frames as their raw bytes, and what
    // has neither gets a note or a placeholder. Notes are pushed before the frame they explain.
    void send(const Step& step) {
        const Frame& f = step.frame;
        const int64_t delay = sincePrevious(step);
        const std::string what = f.type.empty() ? std::string("a frame") : f.type;
        const std::string fctText =
            f.fct().empty()
                ? std::string()
                : " " + f.fct() +
                      (DescribeFunction(f.fct()).empty() ? std::string()
                                                         : " (" + DescribeFunction(f.fct()) + ")");
        if (f.inferred) {
            std::string text =
                "the terminal sent " + what + fctText + " here; the trace mode did not log it";
            // Skips the first 8 characters, so "000800040000" shows as "0000". A known part that
            // is not empty must have at least 8 characters, or substr throws.
            if (!f.knownDc.empty()) text += " (its result code: " + f.knownDc.substr(8) + ")";
            // Without a type or a function identifier no believable message can be built, so even
            // with fill on such a frame gets a note alone.
            if (options_.fill && !f.type.empty() && !f.fctHint.empty()) {
                note(text + "; a placeholder stands in");
                sendJson(f.type, placeholder(f), delay);
            } else {
                note(text);
            }
            gap(where(step) + ": " + text);
            return;
        }
        const bool clean = f.fault == Fault::None && f.hasData() &&
                           (f.type == "IX" || f.type == "AK" || f.type == "NK" || f.type == "OT");
        if (clean) {
            if (!validUtf8(*f.data)) {
                note(
                    "the terminal's data holds bytes that JSON text cannot carry: they are "
                    "replaced");
                gap(where(step) + ": bytes that are not UTF-8 were replaced");
            }
            // The masked digits are sent all the same; the note and the gap tell the reader why
            // the replay differs from the real dialogue.
            if (hasMaskedValue(DecodeContainer(f.dc()).nodes)) {
                note("a card number was masked in the trace: the replay sends the masked digits");
                gap(where(step) + ": a masked card number is replayed masked");
            }
            sendJson(f.type, *f.data, delay);
            return;
        }
        // Reached by faulty frames and by types outside the four above. Raw bytes bypass the type
        // and data form, so the fault itself is replayed.
        if (!f.raw.empty()) {
            std::string why = f.fault != Fault::None ? FaultText(f.fault) : "an unusual frame";
            note("the terminal sent a faulty frame (" + why + "): its bytes as logged");
            if (f.fault == Fault::BadMarker) {
                note("what followed the 21 header characters was drained without being logged");
                gap(where(step) +
                    ": only the first 21 characters of a frame without start "
                    "marker are known");
            }
            frames_.push_back(Json{{"raw", f.raw}, {"delay_ms", delay}});
            return;
        }
        std::string text = "the terminal sent " + what + fctText + " here";
        text += f.fault != Fault::None ? " (" + FaultText(f.fault) + ")" : std::string();
        text += "; its bytes are not in the trace";
        if (options_.fill && !f.type.empty() && f.fault == Fault::None) {
            note(text + "; a placeholder stands in");
            sendJson(f.type, f.type == "AK" ? "FF1" + f.fct() : std::string(), delay);
        } else {
            note(text);
        }
        gap(where(step) + ": " + text);
    }

    // Events have no frame to play, so they survive as notes at their place in the order. A
    // hang-up is also a gap, and kinds not named here leave no mark.
    void event(const Step& step) {
        switch (step.event) {
            case EventKind::AckTimeout:
            case EventKind::ResponseTimeout:
                note("the register waited in vain here: " + step.what);
                break;
            case EventKind::LineDown:
                note("the line hung up here");
                gap(where(step) + ": the line hung up; the frames form cannot play that");
                break;
            default:
                break;
        }
    }

    const Operation& op_;
    const ScenarioOptions& options_;
    Json frames_ = Json::array();
    std::vector<std::string> gaps_;
    Stamp previous_;
};

}  // namespace

Scenario MakeScenario(const Operation& op, const ScenarioOptions& options) {
    return Writer(op, options).run();
}

}  // namespace trace
