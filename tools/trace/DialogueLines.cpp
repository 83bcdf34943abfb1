// DialogueBuilder: what each kind of line tells the builder. The table of line kinds and a
// small handler for each; the merging of frames and the choice of operation they call are in
// DialogueBuilder.cpp.
#include <string>

#include "tools/trace/Container.h"
#include "tools/trace/DialogueBuilder.h"
#include "tools/trace/FrameText.h"

namespace trace {

namespace {

// Limits how many unknown lines are quoted; unknownCount_ still counts the rest.
constexpr size_t kUnknownShown = 5;

// Status 0 and -4 have no text of their own because sendResult, the caller, reports neither. Other
// values fall through to the plain number.
std::string statusText(long status) {
    switch (status) {
        case -1:
            return "no acknowledgement in time";
        case -2:
            return "refused, unreadable or of another type";
        case -3:
            return "an end of transmission or a frame without start marker";
        case -5:
            return "a refusal (NK)";
        case -6:
            return "a bad checksum trailer";
        default:
            return "status " + std::to_string(status);
    }
}

}  // namespace

// How the builder takes each kind of line: its handler and what the handler needs to know of
// the kind. Kinds not listed say nothing the builder keeps.
struct DialogueBuilder::LineRule {
    LineKind kind;
    Handler handle;
    // The default is an empty string and not null because handlers copy it into a std::string.
    const char* type = "";  // the frame type a frame line names
    EventKind event = EventKind::Info;
    // May be null only for handlers that do not use it: outsideLine, operationEvent and
    // waitFailure call it without a check, so a new rule for one of them must supply it.
    std::string (*text)(const Line&) = nullptr;  // the event's text
};

// Searches the table from the top, so the first rule for a kind wins. A null result is normal and
// means that the line is only counted.
const DialogueBuilder::LineRule* DialogueBuilder::ruleOf(LineKind kind) {
    using B = DialogueBuilder;
    using K = LineKind;
    using E = EventKind;
    // Static, so the pointers returned stay valid for the whole run. The lambdas capture nothing,
    // which lets them become plain function pointers, and those returning a bare literal must
    // spell out std::string for their type to match the field.
    static const LineRule kRules[] = {
        {K::OpStart, &B::start},
        {K::OpEnd, &B::end},
        {K::Result, &B::result},
        {K::ConfigError, &B::outsideLine, "", E::Failure,
         [](const Line&) -> std::string {
             return "configuration failed: the API object reports -10";
         }},
        {K::InvalidMode, &B::outsideLine, "", E::Failure,
         [](const Line&) -> std::string {
             return "configuration: the connection mode is not RS232";
         }},
        {K::PortOpen, &B::outsideLine, "", E::Port,
         [](const Line& l) { return "port " + l.detail + " opened"; }},
        {K::PortClose, &B::outsideLine, "", E::Port,
         [](const Line& l) { return "port " + l.detail + " closed"; }},
        {K::PortOpenFailure, &B::outsideLine, "", E::PortFailure,
         [](const Line& l) { return "port could not be opened: " + l.detail; }},
        {K::PortError, &B::outsideLine, "", E::PortFailure,
         [](const Line& l) { return "port: unable to " + l.detail; }},
        {K::PortUnknown, &B::outsideLine, "", E::PortFailure,
         [](const Line&) -> std::string { return "unknown port name (not COMn)"; }},
        {K::NetworkReconnect, &B::outsideLine, "", E::Port,
         [](const Line& l) { return "connecting again to " + l.detail; }},
        {K::NetworkWait, &B::outsideLine, "", E::Port,
         [](const Line& l) { return "waiting for the terminal to connect to " + l.detail; }},
        {K::NetworkSecond, &B::outsideLine, "", E::PortFailure,
         [](const Line& l) { return "a second terminal turned away: " + l.detail; }},
        {K::AnnounceIX, &B::announce, "IX"},
        {K::AnnounceAK, &B::announce, "AK"},
        {K::AnnounceNKDsync, &B::announce, "NK"},
        {K::AnnounceNKOther, &B::announce, "NK"},
        {K::PreSend, &B::preSend},
        {K::Sent, &B::sent},
        {K::ReceiveHeader, &B::receiveRaw},
        {K::ReceiveBody, &B::receiveRaw},
        {K::PreReceiveFrame, &B::preReceiveFrame},
        {K::ReceivedIX, &B::receivedType, "IX"},
        {K::ReceivedAK, &B::receivedType, "AK"},
        {K::ReceivedNK, &B::receivedType, "NK"},
        {K::ReceivedOT, &B::receivedType, "OT"},
        {K::ReceivedOther, &B::receivedType},
        {K::ReceivedBadTrailer, &B::receivedType},
        {K::AckWaitData, &B::receivedData},
        {K::ReceivedData, &B::receivedData},
        {K::Depil, &B::receivedData},
        {K::AckWaitResult, &B::ackWaitResult},
        {K::SendResult, &B::sendResult},
        {K::WaitFailure, &B::waitFailure, "", E::WaitFailure,
         [](const Line&) -> std::string { return kWaitEnded; }},
        {K::WaitFormatError, &B::waitFailure, "", E::WaitFailure,
         [](const Line&) -> std::string {
             // Differs from kWaitEnded on purpose of the later passes: refineEvents leaves such a
             // text alone, and inferTerminalFrames counts it as an explanation of how the
             // operation ended.
             return "the wait for the terminal's message ended on a frame without start marker";
         }},
        {K::ReceiveBadMarker, &B::receiveFault},
        {K::ReceiveOverlong, &B::receiveFault},
        {K::ReceiveReadError, &B::receiveFault},
        {K::ReceiveCut, &B::receiveFault},
        {K::LineDown, &B::lineDown},
        {K::Elapsed, &B::elapsed},
        {K::RunnerBefore, &B::runner},
        {K::RunnerAfter, &B::runner},
        {K::TooManyEmpty, &B::operationEvent, "", E::Failure,
         [](const Line& l) {
             return "too many frames without a message (status " + std::to_string(l.number) +
                    "): the register gave up";
         }},
        {K::CallbackException, &B::operationEvent, "", E::Failure,
         [](const Line& l) { return "a host callback threw: " + l.detail; }},
        {K::MessageTooLong, &B::operationEvent, "", E::Failure,
         [](const Line& l) {
             return "message of " + std::to_string(l.number) +
                    " characters is too long for one frame: not sent";
         }},
        {K::ContainerError, &B::operationEvent, "", E::Failure,
         [](const Line& l) { return "result item could not be built: " + l.detail; }},
        {K::SignOnTimeout, &B::signOnTimeout},
        {K::WaitingMessage, &B::levelsOnly},
        {K::Ignored, &B::levelsOnly},
        {K::Unknown, &B::unknownLine},
    };
    for (const LineRule& rule : kRules)
        if (rule.kind == kind) return &rule;
    return nullptr;
}

// The entry is counted before its kind is looked at, so lines without a rule are included. Surplus
// text is handed on before the handler runs, and only for kinds that should carry none.
void DialogueBuilder::add(const Entry& e, const Line& line) {
    ++day_.entries;
    if (TakesNoText(line.kind) && !line.surplus.empty()) stray(e, line.surplus);
    if (const LineRule* rule = ruleOf(line.kind)) (this->*rule->handle)(e, line, *rule);
}

// Goes straight to the record outside operations without picking one, so a port event is kept even
// while an operation is open.
void DialogueBuilder::outsideLine(const Entry& e, const Line& line, const LineRule& rule) {
    outside(e, rule.event, rule.text(line));
}

void DialogueBuilder::announce(const Entry& e, const Line& line, const LineRule& rule) {
    FramePart part;
    part.dir = Direction::ToTerminal;
    part.source = kAnnounce;
    part.type = rule.type;
    // Set even if the detail is empty: the announcement carries the frame's data, so empty then
    // means known to be empty.
    part.hasData = true;
    part.data = line.detail;
    if (line.kind == LineKind::AnnounceNKDsync || line.kind == LineKind::AnnounceNKOther) {
        Open* o = pick(line, &part);
        // The refused frame has to be found before frameLine adds the NK, which would itself
        // become the last frame. The direction check keeps the note off a frame of the register.
        Frame* f = o != nullptr ? lastFrame(*o) : nullptr;
        if (f != nullptr && f->dir == Direction::FromTerminal)
            f->notes.push_back(line.kind == LineKind::AnnounceNKDsync
                                   ? "refused: the register did not expect this function"
                                   : "refused: a frame of another type with data");
    }
    frameLine(e, line, part);
}

void DialogueBuilder::preSend(const Entry& e, const Line& line, const LineRule&) {
    FrameText t = ParseFramePieces(line.detail);
    FramePart part;
    part.dir = Direction::ToTerminal;
    part.source = kPreSend;
    part.type = t.type;
    // Data from a partly shown frame is not passed on, since later comparisons would take it for
    // the whole. The type is used either way.
    if (t.complete) {
        part.hasData = true;
        part.data = t.data;
    }
    Open* o = nullptr;
    // The operation comes back through o; it is used only after the returned frame has been
    // checked.
    Frame* f = frameLine(e, line, part, &o);
    if (f == nullptr) return;
    presendPieces(*o, *f, line.detail);
    // Four extra characters pass without a note; any other length, such as 3 or 5, is quoted in
    // one.
    if (t.complete && !t.extra.empty() && t.extra.size() != 4)
        f->notes.push_back("unexpected text after the frame: " + common::Quote(t.extra));
}

void DialogueBuilder::sent(const Entry& e, const Line& line, const LineRule&) {
    FrameText t = ParseFrame(line.detail);
    FramePart part;
    part.dir = Direction::ToTerminal;
    part.source = kSent;
    part.type = t.type;
    if (t.complete) {
        part.hasData = true;
        part.data = t.data;
    }
    // Cuts the raw text after the frame and its trailer: length 12 with a trailer of 4 keeps 16
    // characters. A length of 0 means that no end was found, so the whole line is kept.
    size_t whole = t.length > 0 ? static_cast<size_t>(t.length) + t.trailer.size() : 0;
    part.raw = whole > 0 ? line.detail.substr(0, whole) : line.detail;
    frameLine(e, line, part);
}

// Header and body arrive on separate lines. The header begins the raw text and the body asks to be
// appended, so that both end up in one frame.
void DialogueBuilder::receiveRaw(const Entry& e, const Line& line, const LineRule&) {
    FramePart part;
    part.dir = Direction::FromTerminal;
    part.raw = line.detail;
    if (line.kind == LineKind::ReceiveHeader) {
        part.source = kHeader;
    } else {
        part.source = kBody;
        part.appendRaw = true;
    }
    frameLine(e, line, part);
}

void DialogueBuilder::preReceiveFrame(const Entry& e, const Line& line, const LineRule&) {
    // An empty line shows no frame, and passing it on would create one; it still counts for the
    // levels.
    if (line.detail.empty()) {
        noteLevels(pick(line, nullptr), e, line);
        return;
    }
    FramePart part;
    part.dir = Direction::FromTerminal;
    part.source = kPreReceive;
    part.raw = line.detail;
    frameLine(e, line, part);
}

// Names the type of a terminal frame. The kinds for a bad trailer and for an unknown type have
// none in their rule and set a fault instead, which also keeps markIncomplete from calling the
// frame cut.
void DialogueBuilder::receivedType(const Entry& e, const Line& line, const LineRule& rule) {
    FramePart part;
    part.dir = Direction::FromTerminal;
    part.source = kType;
    part.type = rule.type;
    Frame* f = frameLine(e, line, part);
    if (f == nullptr) return;
    if (line.kind == LineKind::ReceivedBadTrailer) {
        f->fault = Fault::BadTrailer;
        // A mismatch proves that a trailer was there, and CompleteOperation then marks the whole
        // operation as using one.
        f->crc = true;
        f->notes.push_back("checksum trailer does not match: refused");
    } else if (line.kind == LineKind::ReceivedOther) {
        f->fault = Fault::OtherType;
        // A type found by an earlier line is kept; the question marks fill only an empty one, so
        // that the frame does not look untyped.
        if (f->type.empty()) f->type = "??";
        f->notes.push_back("a frame type the register does not know");
    }
}

// Serves three kinds of line that all give the message data. An empty detail is passed on as known
// data, which differs from a frame whose data no line showed.
void DialogueBuilder::receivedData(const Entry& e, const Line& line, const LineRule&) {
    FramePart part;
    part.dir = Direction::FromTerminal;
    part.source = kData;
    part.hasData = true;
    part.data = line.detail;
    frameLine(e, line, part);
}

void DialogueBuilder::ackWaitResult(const Entry& e, const Line& line, const LineRule&) {
    Open* o = pick(line, nullptr);
    if (o == nullptr) return;
    noteLevels(o, e, line);
    // Stored for each status, not just the time-out that also becomes an event.
    o->ackStatus = static_cast<int>(line.number);
    if (line.number == -1) {
        event(*o, e, EventKind::AckTimeout, "no acknowledgement in time");
        // Changes the event added on the line before, so nothing may be added between the two. The
        // duration is the one that the latest Elapsed line left in lastTimeout.
        op(*o).steps.back().timeoutMs = o->lastTimeout;
    }
}

void DialogueBuilder::sendResult(const Entry& e, const Line& line, const LineRule&) {
    Open* o = pick(line, nullptr);
    if (o == nullptr) return;
    noteLevels(o, e, line);
    // Neither 0 nor -4 is reported as a failed delivery; -2, for example, gives the failure text
    // for a refused or unreadable frame.
    if (line.number != 0 && line.number != -4)
        event(*o, e, EventKind::Failure,
              "the message was not delivered: " + statusText(line.number));
}

void DialogueBuilder::waitFailure(const Entry& e, const Line& line, const LineRule& rule) {
    Open* o = pick(line, nullptr);
    // Unlike the other handlers, this one does not drop the line when no operation fits: a failed
    // wait proves that a dialogue was going on, so an operation is made to hold it.
    if (o == nullptr) o = &implicitOperation(e);
    noteLevels(o, e, line);
    event(*o, e, rule.event, rule.text(line));
    // The format error gets no duration, because a frame ended that wait and not the clock.
    if (line.kind == LineKind::WaitFailure) op(*o).steps.back().timeoutMs = o->lastTimeout;
}

// A hang-up can happen between operations, so without one it is recorded outside and not lost.
void DialogueBuilder::lineDown(const Entry& e, const Line& line, const LineRule&) {
    Open* o = pick(line, nullptr);
    const std::string text = "the line " + line.detail + " hung up";
    if (o == nullptr)
        outside(e, EventKind::LineDown, text);
    else
        event(*o, e, EventKind::LineDown, text);
}

void DialogueBuilder::elapsed(const Entry& e, const Line& line, const LineRule&) {
    Open* o = pick(line, nullptr);
    if (o == nullptr) return;
    noteLevels(o, e, line);
    // Only remembered here: ackWaitResult and waitFailure copy it into their events, so it has an
    // effect when the Elapsed line comes before theirs.
    o->lastTimeout = line.number2;
}

void DialogueBuilder::runner(const Entry& e, const Line& line, const LineRule&) {
    Open* o = pick(line, nullptr);
    if (o == nullptr) return;
    noteLevels(o, e, line);
    // Keeps the first four characters of the text from before the run, or fewer if it is shorter.
    // The line from after the run adds nothing but its levels.
    if (line.kind == LineKind::RunnerBefore) o->runnerOut = line.detail.substr(0, 4);
}

// These events mean something only within an operation, so they are dropped when none is found,
// while outsideLine would keep them.
void DialogueBuilder::operationEvent(const Entry& e, const Line& line, const LineRule& rule) {
    Open* o = pick(line, nullptr);
    if (o != nullptr) event(*o, e, rule.event, rule.text(line));
}

void DialogueBuilder::signOnTimeout(const Entry& e, const Line& line, const LineRule&) {
    Open* o = pick(line, nullptr);
    if (o == nullptr) return;
    noteLevels(o, e, line);
    event(*o, e, EventKind::Info, "sign-on time-out " + line.detail + " ms");
}

// For lines that add no step. Their levels still matter, since CompleteOperation decides from
// op.levels whether the terminal's frames were logged.
void DialogueBuilder::levelsOnly(const Entry& e, const Line& line, const LineRule&) {
    noteLevels(pick(line, nullptr), e, line);
}

void DialogueBuilder::unknownLine(const Entry& e, const Line&, const LineRule&) {
    ++unknownCount_;
    // The count above grows for each unknown line, but only the first five are quoted, each cut to
    // 80 characters before quoting so that a long line cannot flood the report.
    if (unknown_.size() < kUnknownShown)
        unknown_.push_back("line " + std::to_string(e.line) + ": " +
                           common::Quote(e.text.substr(0, 80)));
}

}  // namespace trace
