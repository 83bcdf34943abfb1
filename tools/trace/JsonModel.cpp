/*
 * Builds JSON values from the parsed day and writes them out as text. OperationJson calls stepJson
 * for each step, and stepJson calls ContainerJson for the frame and callback steps. The Day is
 * handed down because a stamp needs its year and month to become a full date. PrintJsonLines puts
 * the day and the chosen operations through DumpJson, one value a line.
 */
#include "tools/trace/JsonModel.h"

#include "tools/trace/Container.h"
#include "tools/trace/Functions.h"
#include "tools/trace/TextPrinter.h"

namespace trace {

namespace {

using nlohmann::json;

// Calls itself for nested groups. A group carries "group" and "items", a leaf carries "value"
// instead. Starting from json::array() makes an empty list come out as [] rather than null.
json itemsJson(const std::vector<common::Node>& nodes) {
    json out = json::array();
    for (const auto& n : nodes) {
        json j = {{"tag", n.key}};
        if (n.group) {
            j["group"] = true;
            j["items"] = itemsJson(n.items);
        } else {
            j["value"] = n.value;
        }
        out.push_back(j);
    }
    return out;
}

// These strings are part of the output, so a renamed enumerator should keep its string. The return
// after the switch covers a value outside the enumeration.
const char* eventName(EventKind k) {
    switch (k) {
        case EventKind::AckTimeout:
            return "ack_timeout";
        case EventKind::ResponseTimeout:
            return "response_timeout";
        case EventKind::WaitFailure:
            return "wait_failure";
        case EventKind::LineDown:
            return "line_down";
        case EventKind::Port:
            return "port";
        case EventKind::PortFailure:
            return "port_failure";
        case EventKind::Failure:
            return "failure";
        case EventKind::Info:
            return "info";
    }
    return "info";
}

// Returns null for Fault::None, which lets stepJson leave out the "fault" key with a single test.
const char* faultName(Fault f) {
    switch (f) {
        case Fault::None:
            return nullptr;
        case Fault::BadMarker:
            return "bad_marker";
        case Fault::Overlong:
            return "overlong";
        case Fault::Cut:
            return "cut";
        case Fault::BadTrailer:
            return "bad_trailer";
        case Fault::OtherType:
            return "other_type";
        case Fault::PartialHeader:
            return "partial_header";
    }
    return nullptr;
}

// The time, offset and line are common to all steps; "kind" tells a reader which other keys to
// expect. Several keys are written only when there is something to say, so readers must allow for
// their absence.
json stepJson(const Day& day, const Operation& op, const Step& s) {
    json j;
    j["at"] = s.at.valid() ? s.at.isoText(day.year, day.month) : "";
    // Milliseconds since the operation began: a start at 10:00:00.000 and a step at 10:00:01.250
    // give 1250. Without a valid start the offset is 0, which then says nothing about the time.
    j["offset_ms"] = op.start.valid() ? s.at.ms() - op.start.ms() : 0;
    j["line"] = s.line;
    switch (s.kind) {
        case StepKind::Frame: {
            const Frame& f = s.frame;
            j["kind"] = "frame";
            j["dir"] = f.dir == Direction::ToTerminal ? "ecr_to_tpe" : "tpe_to_ecr";
            j["type"] = f.type;
            j["type_inferred"] = f.typeInferred;
            j["logged"] = !f.inferred;
            j["data_known"] = f.hasData();
            // f.data may be absent, so it is tested before the dereference; "data_known" is
            // written in either case.
            if (f.data) {
                j["data"] = *f.data;
                j["header"] = f.header();
            }
            j["fct"] = f.fct();
            std::string what = DescribeFunction(f.fct());
            if (!what.empty()) j["function"] = what;
            std::string dc = f.dc();
            j["dc"] = dc;
            j["container"] = ContainerJson(dc);
            if (!f.raw.empty()) j["raw"] = f.raw;
            if (f.crc) j["checksum"] = true;
            if (const char* fault = faultName(f.fault)) j["fault"] = fault;
            j["notes"] = f.notes;
            j["summary"] = FrameContent(f);
            break;
        }
        case StepKind::Callback:
            j["kind"] = "callback";
            j["what"] = s.what;
            // "dc" is written even if it is not known, so this flag must be checked before an
            // empty one is taken as an empty container.
            j["dc_known"] = s.dcKnown;
            j["dc"] = s.dc;
            j["container"] = ContainerJson(s.dc);
            if (s.what == "input") j["answer"] = s.answer;
            break;
        case StepKind::Event:
            j["kind"] = "event";
            j["event"] = eventName(s.event);
            j["text"] = s.what;
            // A negative value means there is no time-out to report; zero is written.
            if (s.timeoutMs >= 0) j["timeout_ms"] = s.timeoutMs;
            break;
    }
    return j;
}

}  // namespace

// "items" holds the nodes the decoder returned even when it failed. The two "unreadable" keys
// appear only on failure, so their presence is the error sign.
json ContainerJson(const std::string& dc) {
    const common::Container c = DecodeContainer(dc);
    json j = {{"items", itemsJson(c.nodes)}};
    if (!c.ok()) {
        j["unreadable"] = c.unread;
        j["unreadable_from"] = c.unreadFrom;
    }
    return j;
}

json OperationJson(const Day& day, const Operation& op) {
    json j;
    j["kind"] = "operation";
    j["index"] = op.index;
    j["name"] = op.name;
    j["fct"] = op.fct;
    j["start"] = op.start.valid() ? op.start.isoText(day.year, day.month) : "";
    j["end"] = op.end.valid() ? op.end.isoText(day.year, day.month) : "";
    j["has_start"] = op.hasStart;
    j["has_end"] = op.hasEnd;
    j["duration_ms"] = op.durationMs();
    j["line"] = op.startLine;
    // "complete" speaks of a known outcome, not of an end line; "has_end" covers that.
    j["complete"] = op.OutcomeKnown();
    if (op.OutcomeKnown()) {
        j["result"] = {
            {"item", op.result->item}, {"code", op.result->code}, {"message", op.result->message}};
    } else {
        j["result"] = nullptr;
    }
    j["dialogue"] = op.dialogueKnown ? (op.acknowledged ? "acknowledged" : "plain") : "unknown";
    j["checksum"] = op.crc;
    j["terminal_logged"] = op.terminalLogged;
    std::vector<int> levels;
    // Splits the mask into its single bits, lowest first: 13 becomes [1, 4, 8]. Bits above 128 are
    // not listed.
    for (unsigned bit = 1; bit <= 128; bit <<= 1)
        if (op.levels & bit) levels.push_back(static_cast<int>(bit));
    j["levels"] = levels;
    json steps = json::array();
    for (const auto& s : op.steps) steps.push_back(stepJson(day, op, s));
    j["steps"] = steps;
    j["warnings"] = op.warnings;
    return j;
}

// "operations" is a plain count here; WriteHtml replaces it with the array of chosen operations.
json DayJson(const Day& day) {
    json j;
    j["kind"] = "day";
    j["file"] = day.file;
    j["operations"] = day.operations.size();
    j["entries"] = day.entries;
    j["banner"] = day.banner;
    j["crlf"] = day.crlf;
    j["warnings"] = day.warnings;
    json outside = json::array();
    for (const auto& s : day.outside)
        outside.push_back(
            {{"at", s.at.isoText(day.year, day.month)}, {"line", s.line}, {"text", s.what}});
    j["outside"] = outside;
    return j;
}

// An indent of -1 keeps the value on one line, which PrintJsonLines depends on. Line breaks inside
// strings are escaped by the dump. The library's default error handler would throw on a byte that
// is not UTF-8.
std::string DumpJson(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintJsonLines(std::ostream& out, const Day& day,
                    const std::vector<const Operation*>& chosen) {
    out << DumpJson(DayJson(day)) << "\n";
    for (const Operation* op : chosen) out << DumpJson(OperationJson(day, *op)) << "\n";
}

}  // namespace trace
