/*
 * Renders a parsed day as plain text: a summary line, the warnings, then a block for each chosen
 * operation with its result, its dialogue mode and its steps in order. Each step line starts with
 * the offset from the operation's start, padded so that the columns line up. Frames go through one
 * formatter that shows the best content available, whether logged data, raw bytes or hints alone.
 * The small text helpers hold no state, so other writers can call them separately.
 */
#include "tools/trace/TextPrinter.h"

#include <cstdio>
#include <string>

#include "tools/trace/Container.h"
#include "tools/trace/Functions.h"

namespace trace {

namespace {
// The data of the register's refusals: not a container.
constexpr const char* kRefusal = "6666";
}  // namespace

std::string DirectionText(Direction d) {
    return d == Direction::ToTerminal ? "ECR -> TPE" : "TPE -> ECR";
}

// Tests the eight bits from 1 to 128, so 19 reads "1 2 16". When none of them is set the text is
// "255 only", never an empty string.
std::string LevelsText(unsigned levels) {
    std::string out;
    for (unsigned bit = 1; bit <= 128; bit <<= 1)
        if (levels & bit) out += (out.empty() ? "" : " ") + std::to_string(bit);
    return out.empty() ? "255 only" : out;
}

// Fault::None gives an empty text, so callers test for it before they put brackets around the
// result. A new fault needs a case here, or it prints as nothing.
std::string FaultText(Fault f) {
    switch (f) {
        case Fault::None:
            return "";
        case Fault::BadMarker:
            return "no start marker";
        case Fault::Overlong:
            return "over-long";
        case Fault::Cut:
            return "cut off";
        case Fault::BadTrailer:
            return "bad checksum";
        case Fault::OtherType:
            return "unknown type";
        case Fault::PartialHeader:
            return "header stalled";
    }
    return "";
}

namespace {

std::string marks(const Frame& f) {
    std::string out;
    if (f.fault != Fault::None) out += "  [" + FaultText(f.fault) + "]";
    if (f.crc) out += "  [checksum]";
    // An inferred frame was not logged at all, which says more than an inferred type, so only the
    // stronger mark is shown.
    if (f.inferred)
        out += "  [not logged: inferred]";
    else if (f.typeInferred)
        out += "  [type inferred]";
    return out;
}

}  // namespace

// Prefers the logged data, then the raw bytes, then the hints, and puts the marks last in each
// case. Question marks hold the place of whatever is unknown.
std::string FrameContent(const Frame& f) {
    std::string out = (f.type.empty() ? std::string("??") : f.type) + "  ";
    if (f.data && f.data->empty()) return out + "(no data)" + marks(f);
    if (f.data) {
        out += (f.data->size() >= 3 ? common::Escape(f.header()) : std::string("???")) + " ";
        out += f.data->size() >= 7 ? common::Escape(f.fct()) : std::string("????");
        std::string what = DescribeFunction(f.fct());
        if (!what.empty()) out += " (" + what + ")";
        std::string dc = f.dc();
        // A refusal must be caught before the container decoder gets it. The side that sent the
        // frame is the one that could not use what arrived.
        if (f.type == "NK" && dc == kRefusal)
            out += "  " + dc +
                   (f.dir == Direction::ToTerminal ? " (the register cannot use what arrived)"
                                                   : " (the terminal cannot use what arrived)");
        else if (!dc.empty())
            out += "  " + FormatContainer(DecodeContainer(dc));
        if (f.data->size() < 7) out += "  " + common::Quote(*f.data);
    } else if (!f.raw.empty()) {
        out += "raw " + common::Quote(f.raw);
    } else {
        out += "??? " + (f.fctHint.empty() ? std::string("????") : f.fctHint);
        std::string what = DescribeFunction(f.fctHint);
        if (!what.empty()) out += " (" + what + ")";
        // The dots say that this is only the part of the container known without the data.
        if (!f.knownDc.empty()) out += "  " + FormatContainer(DecodeContainer(f.knownDc)) + " ...";
        out += "  (content not logged)";
    }
    return out + marks(f);
}

namespace {

std::string offset(const Operation& op, const Stamp& at) {
    if (!op.start.valid() || !at.valid()) return "";
    return "+" + std::to_string(at.ms() - op.start.ms());
}

// Only lengthens: a text already at n or beyond is left whole, so a long offset pushes its line to
// the right instead of losing digits.
void pad(std::string& s, size_t n) {
    if (s.size() < n) s.append(n - s.size(), ' ');
}

std::string resultText(const Operation& op) {
    // Must come before the result is dereferenced, since it may be absent. A result line without
    // an end line still counts as unknown.
    if (!op.OutcomeKnown())
        return op.hasEnd ? "outcome unknown (no result line)" : "outcome unknown (no end line)";
    const Result& r = *op.result;
    if (r.item.empty()) return "empty (an abort reports nothing)";
    // An item in which no code was found is shown quoted as traced, so nothing is hidden from the
    // reader.
    std::string out = r.code.empty() ? "item " + common::Quote(r.item) : r.code;
    if (!r.message.empty())
        out += "  " + r.message;
    else if (!r.code.empty())
        out += "  (a code without a message)";
    return out;
}

}  // namespace

void PrintOperation(std::ostream& out, const Operation& op) {
    out << "#" << op.index << " " << op.name;
    if (!op.fct.empty()) out << " (" << op.fct << ")";
    out << "  " << (op.start.valid() ? op.start.text() : std::string("?")) << " -> "
        << (op.hasEnd ? op.end.timeText() : std::string("(no end)")) << "  " << op.durationMs()
        << " ms\n";
    out << "   result: " << resultText(op) << "\n";
    // The acknowledged flag is false by default and means something only once a register message
    // was seen; before that the mode is "unknown", not "plain".
    std::string mode =
        op.dialogueKnown ? (op.acknowledged ? "acknowledged" : "plain") : std::string("unknown");
    out << "   dialogue: " << mode << (op.crc ? ", with checksum" : "")
        << "; trace levels seen: " << LevelsText(op.levels) << "\n";
    for (const auto& s : op.steps) {
        std::string head = "   " + offset(op, s.at);
        // Three leading spaces and "+1250" make 8 characters, filled up to 11 so that the times
        // stand in one column.
        pad(head, 11);
        head += s.at.valid() ? s.at.timeText() : std::string("?");
        head += "  ";
        switch (s.kind) {
            case StepKind::Frame:
                out << head << DirectionText(s.frame.dir) << "  " << FrameContent(s.frame) << "\n";
                for (const auto& n : s.frame.notes)
                    out << "                              - " << n << "\n";
                break;
            case StepKind::Callback: {
                std::string what = s.what == "intermediate" ? "intermediate message (no callback)"
                                                            : s.what + " callback";
                out << head << "   host    " << what;
                // Content that was left out of the trace and a container that was logged empty are
                // different things: the first is said aloud, the second prints nothing.
                if (!s.dcKnown)
                    out << "  (content not logged)";
                else if (!s.dc.empty())
                    out << "  " << FormatContainer(DecodeContainer(s.dc));
                if (s.what == "input")
                    out << "; answered "
                        << (s.answer.empty() ? std::string("with an empty container")
                                             : FormatContainer(DecodeContainer(s.answer)));
                out << "\n";
                break;
            }
            case StepKind::Event: {
                // Port activity and plain information get "--", every other kind of event "!!", so
                // a newly added kind shows as trouble unless it is listed here.
                bool bad = s.event != EventKind::Info && s.event != EventKind::Port;
                out << head << (bad ? "   !!      " : "   --      ") << s.what;
                // The default of -1 means that no time-out is known; a time-out of 0 is still
                // printed.
                if (s.timeoutMs >= 0) out << " (time-out " << s.timeoutMs << " ms)";
                out << "\n";
                break;
            }
        }
    }
    for (const auto& w : op.warnings) out << "   warning: " << w << "\n";
}

void PrintDay(std::ostream& out, const Day& day, const std::vector<const Operation*>& chosen) {
    out << (day.file.empty() ? std::string("trace") : day.file) << ": " << day.operations.size()
        << " operation" << (day.operations.size() == 1 ? "" : "s");
    if (!day.operations.empty()) {
        const Operation& first = day.operations.front();
        const Operation& last = day.operations.back();
        // If the last operation was cut short, its start is the latest time it can offer.
        out << ", " << first.start.text() << " - "
            << (last.hasEnd ? last.end : last.start).timeText();
    }
    out << "\n";
    for (const auto& w : day.warnings) out << "warning: " << w << "\n";
    // Lines outside the operations belong to the day as a whole, so they are left out when a
    // selection has narrowed it. Comparing the counts is enough as long as no operation is chosen
    // twice.
    if (chosen.size() == day.operations.size()) {
        for (const auto& s : day.outside)
            out << "   " << s.at.timeText() << "  -- " << s.what << "\n";
    }
    for (const Operation* op : chosen) {
        out << "\n";
        PrintOperation(out, *op);
    }
}

}  // namespace trace
