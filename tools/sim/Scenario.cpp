/*
 * Turns the JSON text of a scenario into a Scenario, or throws a ScenarioError at the first thing
 * that is wrong. nlohmann's parser supplies the values and JsonLines the line numbers, and Reader
 * walks the two side by side by building a JSON pointer for each place it visits. Each function
 * becomes a script of either steps or low-level frames. The containers that steps send are built
 * and measured here, so a bad script is refused at load time and not in the middle of a dialogue.
 * The helpers take the pointer p for the line number and the words w for the reader of the
 * message.
 */
#include "tools/sim/Scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "link/FrameFormat.h"
#include "tools/common/Container.h"
#include "tools/sim/JsonLines.h"

namespace sim {

namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kMaxContainer = frame::kMaxContainer;
// The length field has 4 digits.
constexpr size_t kMaxFrameData = 9999 - frame::kHeaderLength;
// Ten minutes in milliseconds: the upper limit of "delay_ms" in steps and frames, and of
// "wait_ms".
constexpr int kMaxDelayMs = 600000;

// Lower case is refused: "F00A" passes and "F00a" does not. The cast is needed because isdigit()
// is undefined for a negative char, which a byte above 127 can be.
bool IsFunction(const std::string& s) {
    if (s.size() != 4 || s[0] != 'F') return false;
    for (size_t i = 1; i < 4; ++i) {
        char c = s[i];
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
    }
    return true;
}

// A value as quoted in a complaint, on one line. Invalid UTF-8 is replaced, where the default
// handler would throw in the middle of reporting. Text over 40 bytes becomes its first 37 plus
// three dots, so the result is at most 40 long.
std::string Shown(const Json& v) {
    std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

// Reads one scenario file; every complaint names the file, the line and the place in the file.
class Reader {
  public:
    // The text is kept by reference and must outlive the reader; the file name is copied and
    // serves only for messages and Scenario::file.
    Reader(const std::string& text, const std::string& file) : file_(file), text_(text) {}

    Scenario read() {
        Json doc;
        try {
            doc = Json::parse(text_);
        } catch (const Json::parse_error& e) {
            // Does not return, so doc holds a parsed document from here on.
            syntaxError(e);
        }
        // Built only after the parser has accepted the text, because the walk relies on
        // well-formed JSON.
        JsonLines lines(text_);
        // Points to a local, so fail() and the other helpers may use it only while read() is
        // running.
        lines_ = &lines;
        // Comes before the other checks: a walk cut off at the depth limit has not seen the later
        // keys, and neither its lines nor its duplicates are complete.
        if (lines.tooDeep()) fail("", "", "the file is nested too deeply");
        // doc no longer shows a repeated key, so it is caught through the walk. The message is put
        // together here and not by fail(), because a pointer would lead to the first of the two
        // values and the line wanted is that of the second key.
        if (lines.hasDuplicate()) {
            std::ostringstream m;
            m << file_ << ":" << lines.duplicateLine() << ": the key \"" << lines.duplicate()
              << "\" appears twice in the same object";
            throw ScenarioError(m.str());
        }

        Scenario sc;
        sc.file = file_;
        if (!doc.is_object()) fail("", "", "the file must hold one JSON object");
        // ordered_json gives members in file order, so complaints come in that order too. An
        // absent "ack" or "crc" leaves the member as Scenario sets it.
        for (auto& [key, value] : doc.items()) {
            const std::string at = "/" + JsonLines::Escape(key);
            if (key == "ack" || key == "crc") {
                if (!value.is_boolean()) fail(at, "", "\"" + key + "\" must be true or false");
                (key == "ack" ? sc.ack : sc.crc) = value.get<bool>();
            } else if (key == "functions") {
                readFunctions(value, at, sc);
            } else {
                fail(at, "",
                     "unknown key \"" + key + "\" (expected \"ack\", \"crc\" or \"functions\")");
            }
        }
        // Only the presence of the object is required; one with no functions in it is accepted.
        if (!doc.contains("functions")) fail("", "", "the file has no \"functions\" object");
        return sc;
    }

  private:
    [[noreturn]] void syntaxError(const Json::parse_error& e) {
        // nlohmann counts bytes; people count lines.
        size_t upto = e.byte > 0 ? std::min<size_t>(e.byte - 1, text_.size()) : 0;
        int line = 1;
        size_t lineStart = 0;
        for (size_t i = 0; i < upto; ++i) {
            if (text_[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
        size_t colon = what.find(": ");
        // Drops the library's prefix with its own line and column, as the message already starts
        // with a position.
        if (colon != std::string::npos) what = what.substr(colon + 2);
        std::ostringstream m;
        m << file_ << ":" << line << ":" << (upto - lineStart + 1) << ": not valid JSON: " << what;
        throw ScenarioError(m.str());
    }

    // Throws with the text "file:line: where: what". The pointer serves only to find the line, and
    // one that is not in the text gives the line of the nearest enclosing value. Since it does not
    // return, callers go on as if the check had passed.
    [[noreturn]] void fail(const std::string& pointer, const std::string& where,
                           const std::string& what) {
        std::ostringstream m;
        m << file_ << ":" << (lines_ ? lines_->line(pointer) : 1) << ": ";
        if (!where.empty()) m << where << ": ";
        m << what;
        throw ScenarioError(m.str());
    }

    // Fills sc.functions, one script for each identifier. The shape of a whole script is checked
    // before its list is read, so the loop over the list can count on an array being there.
    void readFunctions(const Json& fns, const std::string& at, Scenario& sc) {
        if (!fns.is_object())
            fail(at, "", "\"functions\" must be an object keyed by function identifier");
        for (auto& [fct, script] : fns.items()) {
            const std::string here = at + "/" + JsonLines::Escape(fct);
            const std::string where = "function " + fct;
            if (fct != "*" && !IsFunction(fct))
                fail(here, "",
                     "\"" + fct +
                         "\" is not a function identifier (\"F\" and three hexadecimal digits in "
                         "capitals, such as \"F003\", or \"*\" for every other function)");
            if (!script.is_object())
                fail(here, where, "must be an object with \"steps\" or \"frames\"");
            FunctionScript fs;
            for (auto& [key, value] : script.items()) {
                if (key != "steps" && key != "frames")
                    fail(here + "/" + JsonLines::Escape(key), where,
                         "unknown key \"" + key + "\" (expected \"steps\" or \"frames\")");
                if (!value.is_array())
                    fail(here + "/" + key, where, "\"" + key + "\" must be a list");
            }
            const bool steps = script.contains("steps"), frames = script.contains("frames");
            // Equal flags mean that both keys are there or neither is. Past this point exactly one
            // exists, which the lookup below needs: operator[] on a const object must not be given
            // a missing key.
            if (steps == frames)
                fail(here, where, "give either \"steps\" or \"frames\", not both or neither");
            fs.lowLevel = frames;
            const Json& list = script[frames ? "frames" : "steps"];
            for (size_t i = 0; i < list.size(); ++i) {
                // The pointer counts from 0 and the message from 1: the first step of F003 is
                // "/functions/F003/steps/0" and "function F003, step 1".
                const std::string p = here + (frames ? "/frames/" : "/steps/") + std::to_string(i);
                const std::string w =
                    where + ", " + (frames ? "frame " : "step ") + std::to_string(i + 1);
                if (frames) {
                    fs.frames.push_back(readFrame(list[i], p, w));
                } else {
                    // The function's own identifier goes along for the check on "unexpected".
                    fs.steps.push_back(readStep(list[i], p, w, fct));
                }
            }
            sc.functions[fct] = std::move(fs);
        }
    }

    // The one key that says what a step does, and the companion keys it allows.
    std::string kindOf(const Json& obj, const std::string& p, const std::string& w,
                       const std::set<std::string>& kinds,
                       const std::map<std::string, std::set<std::string>>& companions) {
        if (!obj.is_object())
            fail(p, w,
                 "must be an object such as {\"display\": \"Inserez carte\"}, got " + Shown(obj));
        std::string kind;
        for (auto& [key, value] : obj.items()) {
            (void)value;
            // Other keys are passed over here and judged in the last loop, once the kind is known.
            // Companions may thus stand before or after the kind in the object.
            if (!kinds.count(key)) continue;
            if (!kind.empty())
                fail(p, w,
                     "\"" + kind + "\" and \"" + key + "\" in one object: one step per object");
            kind = key;
        }
        if (kind.empty()) {
            std::string known;
            for (const auto& k : kinds) known += (known.empty() ? "" : ", ") + k;
            // The empty case is told apart first, since begin() of an empty object has no key to
            // show. Companions alone also end here: a step with just "expect" is an unknown step.
            fail(p, w,
                 obj.empty() ? "empty step"
                             : "unknown step \"" + obj.begin().key() + "\" (known: " + known + ")");
        }
        // A kind without an entry allows no companion and must stand alone in its object.
        auto allowed = companions.count(kind) ? companions.at(kind) : std::set<std::string>{};
        for (auto& [key, value] : obj.items()) {
            (void)value;
            if (key != kind && !allowed.count(key))
                fail(p + "/" + JsonLines::Escape(key), w,
                     "\"" + key + "\" does not go with \"" + kind + "\"");
        }
        return kind;
    }

    // key only names the value in the message; the caller has already looked it up.
    std::string text(const Json& v, const std::string& p, const std::string& w,
                     const std::string& key) {
        if (!v.is_string()) fail(p, w, "\"" + key + "\" must be a string, got " + Shown(v));
        return v.get<std::string>();
    }

    // Both limits are allowed values. 5.0 is refused because the parser holds it as a
    // floating-point number. The comparison is made in long long, before narrowing, so 5000000000
    // is refused and does not wrap into the range of an int.
    int number(const Json& v, const std::string& p, const std::string& w, const std::string& key,
               int lo, int hi) {
        if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi)
            fail(p, w,
                 "\"" + key + "\" must be a whole number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", got " + Shown(v));
        return static_cast<int>(v.get<long long>());
    }

    // For steps that carry no value of their own. false is an error and not a way to switch the
    // step off; to do that, the step has to be taken out.
    void mustBeTrue(const Json& v, const std::string& p, const std::string& w,
                    const std::string& key) {
        if (!v.is_boolean() || !v.get<bool>())
            fail(p, w, "\"" + key + "\" takes the value true, got " + Shown(v));
    }

    // Takes one real identifier; "*" is refused here, although it is allowed as a key of
    // "functions".
    std::string function(const Json& v, const std::string& p, const std::string& w,
                         const std::string& key) {
        std::string f = text(v, p, w, key);
        if (!IsFunction(f))
            fail(p, w,
                 "\"" + key + "\" must be a function identifier such as \"F009\", got " + Shown(v));
        return f;
    }

    // Measures the finished container, keys and lengths included, so it has to be called after the
    // last item is added. Exactly kMaxContainer characters still fit.
    void fits(const std::string& dc, const std::string& p, const std::string& w) {
        if (dc.size() > kMaxContainer)
            fail(p, w,
                 "the container has " + std::to_string(dc.size()) +
                     " characters; a message holds at most " + std::to_string(kMaxContainer) +
                     " (use \"overlong\" for a frame too long)");
    }

    // For a group the value is the run of its inner items, so the limit applies to their total,
    // with their keys and lengths, and not only to each text.
    std::string itemOf(const std::string& key, const std::string& value, const std::string& p,
                       const std::string& w) {
        if (value.size() > common::kMaxItemValue)
            fail(p, w, "the value of \"" + key + "\" is longer than 9999 characters");
        return common::Item(key, value);
    }

    // Joins the items in the order they have in the file. A key starting with "A" opens a group,
    // whose object is read by a second call with inGroup set; that call refuses further groups, so
    // the nesting ends at one level. An empty object gives an empty container.
    std::string items(const Json& obj, const std::string& p, const std::string& w, bool inGroup) {
        if (!obj.is_object())
            fail(p, w, "\"items\" must be an object of keys and values, got " + Shown(obj));
        std::string dc;
        for (auto& [key, value] : obj.items()) {
            const std::string here = p + "/" + JsonLines::Escape(key);
            // Comes first so that key[0] below exists.
            if (key.size() != 4)
                fail(here, w, "the item key \"" + key + "\" must have 4 characters");
            if (key[0] == 'A') {
                if (inGroup) fail(here, w, "a group (\"" + key + "\") cannot hold another group");
                if (!value.is_object())
                    fail(here, w,
                         "the group \"" + key + "\" takes an object of its items, got " +
                             Shown(value));
                dc += itemOf(key, items(value, here, w, true), here, w);
            } else {
                if (!value.is_string())
                    fail(here, w,
                         "the value of \"" + key + "\" must be a string, got " + Shown(value));
                dc += itemOf(key, value.get<std::string>(), here, w);
            }
        }
        return dc;
    }

    // Fills s.final or s.dc. "none" and "default" set the form; "empty" and the object form leave
    // it as Step sets it. For that reason an empty object comes out the same as "empty".
    void readFinal(const Json& v, const std::string& p, const std::string& w, Step& s) {
        s.kind = Step::Kind::Final;
        if (v.is_string()) {
            const std::string form = v.get<std::string>();
            if (form == "none") {
                s.final = Step::FinalForm::None;
            } else if (form == "default") {
                s.final = Step::FinalForm::Default;
            } else if (form != "empty") {
                fail(p, w,
                     "\"final\" takes \"empty\", \"none\", \"default\" or an object, got " +
                         Shown(v));
            }
            return;
        }
        if (!v.is_object())
            fail(p, w,
                 "\"final\" takes \"empty\", \"none\", \"default\" or an object, got " + Shown(v));
        for (auto& [key, value] : v.items()) {
            (void)value;
            if (key != "result" && key != "items" && key != "dc")
                fail(p + "/" + key, w,
                     "unknown key \"" + key +
                         "\" in \"final\" (expected \"result\", \"items\" or \"dc\")");
        }
        if (v.contains("dc")) {
            if (v.contains("result") || v.contains("items"))
                fail(p, w,
                     "\"dc\" gives the whole container: it does not go with \"result\" or "
                     "\"items\"");
            // Taken as written, with no look at its items: a malformed container can be sent this
            // way, and only its size is checked below.
            s.dc = text(v["dc"], p + "/dc", w, "dc");
        } else {
            if (v.contains("result")) {
                std::string code = text(v["result"], p + "/result", w, "result");
                if (code.size() != 4)
                    fail(p + "/result", w,
                         "a result code has 4 characters, got " + Shown(v["result"]));
                // The result code goes in front of the other items: {"result": "0000", "items":
                // {"0016": "1"}} gives item 000B and then item 0016.
                s.dc = common::Item("000B", code);
            }
            if (v.contains("items")) s.dc += items(v["items"], p + "/items", w, false);
        }
        fits(s.dc, p, w);
    }

    // Reads one step: kindOf() picks the key that decides, and the branches below fill just the
    // Step members that this kind uses. The others keep their defaults.
    Step readStep(const Json& obj, const std::string& p, const std::string& w,
                  const std::string& fct) {
        // Each name here needs a branch below. The last branch takes whatever is left as
        // "unexpected", so a name added only to this set would be read as that.
        static const std::set<std::string> kinds = {
            "display",         "print",      "input",   "intermediate", "request",
            "delay_ms",        "final",      "silent",  "nk",           "ot",
            "ak_empty",        "nk_empty",   "garbage", "overlong",     "cut",
            "split_header_ms", "unexpected", "close",   "reset",        "abortable"};
        static const std::map<std::string, std::set<std::string>> companions = {
            {"input", {"expect"}}};
        const std::string kind = kindOf(obj, p, w, kinds, companions);
        const Json& v = obj[kind];
        const std::string at = p + "/" + kind;
        Step s;
        // Kept in the step so that its place in the file is still known after the JSON is gone.
        s.line = lines_->line(p);
        if (kind == "display" || kind == "print" || kind == "input" || kind == "intermediate") {
            s.kind = kind == "display" ? Step::Kind::Display
                     : kind == "print" ? Step::Kind::Print
                     : kind == "input" ? Step::Kind::Input
                                       : Step::Kind::Intermediate;
            s.text = text(v, at, w, kind);
            const char* key = kind == "display" ? "0020"
                              : kind == "print" ? "0021"
                              : kind == "input" ? "0022"
                                                : "0023";
            // The text is kept twice: plain in s.text and packed as an item in s.dc. The item key
            // follows the kind, so "display" with "Inserez carte" becomes item 0020 with that
            // value.
            s.dc = itemOf(key, s.text, at, w);
            fits(s.dc, at, w);
            // Only "input" can get here with this key, because kindOf() has refused it beside the
            // other kinds.
            if (obj.contains("expect")) {
                s.hasExpect = true;
                s.expect = text(obj["expect"], p + "/expect", w, "expect");
            }
        } else if (kind == "request") {
            s.kind = Step::Kind::Request;
            if (!v.is_object())
                fail(at, w, "\"request\" takes {\"fct\": F, \"dc\": DC}, got " + Shown(v));
            for (auto& [key, value] : v.items()) {
                (void)value;
                if (key != "fct" && key != "dc")
                    fail(at + "/" + key, w, "unknown key \"" + key + "\" in \"request\"");
            }
            if (!v.contains("fct")) fail(at, w, "\"request\" needs \"fct\"");
            s.fct = function(v["fct"], at + "/fct", w, "fct");
            // Optional; without it s.dc stays empty and passes the size check.
            if (v.contains("dc")) s.dc = text(v["dc"], at + "/dc", w, "dc");
            fits(s.dc, at, w);
        } else if (kind == "delay_ms") {
            s.kind = Step::Kind::Delay;
            s.number = number(v, at, w, kind, 0, kMaxDelayMs);
        } else if (kind == "final") {
            readFinal(v, at, w, s);
        } else if (kind == "silent" || kind == "overlong" || kind == "cut" || kind == "close" ||
                   kind == "reset") {
            mustBeTrue(v, at, w, kind);
            s.kind = kind == "silent"     ? Step::Kind::Silent
                     : kind == "overlong" ? Step::Kind::Overlong
                     : kind == "cut"      ? Step::Kind::Cut
                     : kind == "close"    ? Step::Kind::Close
                                          : Step::Kind::Reset;
        } else if (kind == "nk" || kind == "ot" || kind == "ak_empty" || kind == "nk_empty") {
            s.kind = kind == "nk"         ? Step::Kind::Nk
                     : kind == "ot"       ? Step::Kind::Ot
                     : kind == "ak_empty" ? Step::Kind::AkEmpty
                                          : Step::Kind::NkEmpty;
            // A count of 0 is refused, so the step cannot be written without effect.
            s.number = number(v, at, w, kind, 1, 99);
        } else if (kind == "garbage") {
            s.kind = Step::Kind::Garbage;
            s.text = text(v, at, w, kind);
            if (s.text.empty()) fail(at, w, "\"garbage\" needs at least one character");
        } else if (kind == "abortable") {
            s.kind = Step::Kind::Abortable;
            if (!v.is_object())
                fail(at, w,
                     "\"abortable\" takes {\"wait_ms\": N, \"result\": CODE}, got " + Shown(v));
            for (auto& [key, value] : v.items()) {
                (void)value;
                if (key != "wait_ms" && key != "result")
                    fail(at + "/" + key, w, "unknown key \"" + key + "\" in \"abortable\"");
            }
            if (!v.contains("wait_ms") || !v.contains("result"))
                fail(at, w, "\"abortable\" needs \"wait_ms\" and \"result\"");
            // Both parts share members with other kinds: the wait goes into s.number, as for
            // "delay_ms", and the result into s.dc as item 000B, as for "final".
            s.number = number(v["wait_ms"], at + "/wait_ms", w, "wait_ms", 0, kMaxDelayMs);
            const std::string code = text(v["result"], at + "/result", w, "result");
            if (code.size() != 4)
                fail(at + "/result", w,
                     "a result code has 4 characters, got " + Shown(v["result"]));
            s.dc = common::Item("000B", code);
        } else if (kind == "split_header_ms") {
            s.kind = Step::Kind::SplitHeader;
            // Limited to one minute, where the other waits of a step may last ten.
            s.number = number(v, at, w, kind, 0, 60000);
        } else {
            s.kind = Step::Kind::Unexpected;
            s.fct = function(v, at, w, kind);
            // In the script for "*" this cannot match, since s.fct is a full identifier by now;
            // any function may be named there.
            if (s.fct == fct) fail(at, w, "\"unexpected\" must name another function than " + fct);
        }
        return s;
    }

    // Reads one entry of a "frames" list. Unlike a step, it builds no container: type and data are
    // kept as the file gives them.
    FrameStep readFrame(const Json& obj, const std::string& p, const std::string& w) {
        static const std::set<std::string> kinds = {"expect", "send", "raw", "note"};
        static const std::map<std::string, std::set<std::string>> companions = {
            {"expect", {"timeout_ms"}}, {"send", {"delay_ms"}}, {"raw", {"delay_ms"}}};
        const std::string kind = kindOf(obj, p, w, kinds, companions);
        const Json& v = obj[kind];
        const std::string at = p + "/" + kind;
        FrameStep f;
        f.line = lines_->line(p);
        // Needs no look at the kind: kindOf() lets "delay_ms" through only beside "send" or "raw",
        // and "timeout_ms" only beside "expect". Without the key the FrameStep default holds.
        if (obj.contains("delay_ms"))
            f.delayMs = number(obj["delay_ms"], p + "/delay_ms", w, "delay_ms", 0, kMaxDelayMs);
        // Up to one hour, six times the longest delay.
        if (obj.contains("timeout_ms"))
            f.timeoutMs = number(obj["timeout_ms"], p + "/timeout_ms", w, "timeout_ms", 0, 3600000);
        if (kind == "expect") {
            f.kind = FrameStep::Kind::Expect;
            f.type = frameType(v, at, w, "expect");
        } else if (kind == "send") {
            f.kind = FrameStep::Kind::Send;
            if (!v.is_object())
                fail(at, w, "\"send\" takes {\"type\": T, \"data\": D}, got " + Shown(v));
            for (auto& [key, value] : v.items()) {
                (void)value;
                if (key != "type" && key != "data")
                    fail(at + "/" + key, w, "unknown key \"" + key + "\" in \"send\"");
            }
            if (!v.contains("type")) fail(at, w, "\"send\" needs \"type\"");
            f.type = frameType(v["type"], at + "/type", w, "type");
            if (v.contains("data")) f.data = text(v["data"], at + "/data", w, "data");
            // The limit is 9999 less the header length, so a longer text could not be given a
            // correct length field.
            if (f.data.size() > kMaxFrameData)
                fail(at, w,
                     "the data has " + std::to_string(f.data.size()) +
                         " characters; the 4-digit length allows " + std::to_string(kMaxFrameData));
        } else if (kind == "raw") {
            f.kind = FrameStep::Kind::Raw;
            // No type and no size limit here; bytes that make no valid frame are accepted.
            f.data = text(v, at, w, kind);
        } else {
            f.kind = FrameStep::Kind::Note;
            f.data = text(v, at, w, kind);
        }
        return f;
    }

    // Only the length is checked, so any two characters pass and not just the four types named in
    // the message.
    std::string frameType(const Json& v, const std::string& p, const std::string& w,
                          const std::string& key) {
        std::string t = text(v, p, w, key);
        if (t.size() != 2)
            fail(p, w,
                 "a frame type has 2 letters (\"IX\", \"AK\", \"NK\", \"OT\"), got " + Shown(v));
        return t;
    }

    std::string file_;
    const std::string& text_;
    const JsonLines* lines_ = nullptr;
};

}  // namespace

// An exact entry wins over "*", and null means that the scenario has neither. The pointer leads
// into the functions map, so it is good only while the Scenario lives and that entry stays in
// place.
const FunctionScript* Scenario::find(const std::string& fct) const {
    auto it = functions.find(fct);
    if (it == functions.end()) it = functions.find("*");
    return it == functions.end() ? nullptr : &it->second;
}

// The temporary Reader lives until the end of the statement, and so does its reference to text.
// The returned Scenario does not refer to either.
Scenario ParseScenario(const std::string& text, const std::string& file) {
    return Reader(text, file).read();
}

Scenario LoadScenario(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk, so the parser's byte positions match the
    // file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path + ": cannot be read: " + std::strerror(errno));
    std::stringstream s;
    s << in.rdbuf();
    if (in.bad()) throw ScenarioError(path + ": cannot be read");
    return ParseScenario(s.str(), path);
}

}  // namespace sim
