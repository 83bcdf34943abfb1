/*
 * Fills the gaps in one traced operation by rewriting its list of steps in place.
 * CompleteOperation is the way in: it settles which frames were empty, derives the operation-wide
 * flags and then runs the passes in a fixed order, later ones reading what earlier ones wrote into
 * the same Operation. Frame types come first, because the terminal's missing frames are deduced
 * from them. Callbacks and event texts follow, because they look at inferred frames as well as
 * logged ones. The passes that rebuild the list fill a new vector and move it in at the end, so
 * references into the old steps hold while they run.
 */
#include "tools/trace/DialogueInference.h"

#include <algorithm>
#include <optional>

#include "link/FrameFormat.h"
#include "message/ResultCodes.h"
#include "message/VeskaConsts.h"
#include "tools/trace/Functions.h"

namespace trace {

namespace {

using VeskaConsts::ResultIDs;

// One of these bits in op.levels is enough for CompleteOperation to take the terminal's frames as
// logged. With none of them set, inferTerminalFrames may have to supply those frames.
constexpr unsigned kTerminalLevels = 8u | 16u | 32u;

// The kind is tested first because events and callbacks also carry a Frame member, whose direction
// means nothing there.
bool isToTerminal(const Step& s) {
    return s.kind == StepKind::Frame && s.frame.dir == Direction::ToTerminal;
}
bool isFromTerminal(const Step& s) {
    return s.kind == StepKind::Frame && s.frame.dir == Direction::FromTerminal;
}

// Builds a terminal frame that no line showed, placed at the time and line of the step that
// implies it. Its data stays unset, so the function travels in fctHint, and an empty type means
// that even the type is unknown. The inferred flag makes markIncomplete pass over it and keeps it
// from counting as evidence of its own.
Step inferredFrame(const Step& near, const std::string& type, const std::string& fct) {
    Step s;
    s.kind = StepKind::Frame;
    s.at = near.at;
    s.line = near.line;
    s.frame.dir = Direction::FromTerminal;
    s.frame.type = type;
    s.frame.typeInferred = true;
    s.frame.inferred = true;
    s.frame.fctHint = fct;
    return s;
}

Step eventStep(const Step& near, EventKind kind, const std::string& text) {
    Step s;
    s.kind = StepKind::Event;
    s.at = near.at;
    s.line = near.line;
    s.event = kind;
    s.what = text;
    return s;
}

// FF1 is the remaining header that CompleteOperation accepts as a sign of an acknowledged
// dialogue; it marks a first sending and so is left out here.
bool isRetry(const Frame& f) {
    return f.header() == "FF2" || f.header() == "FF3";
}

// What a result code says about the terminal's last message, at modes that do not log it.
void describeFinal(Frame& f, const std::string& code) {
    if (code == ResultIDs::R1100) {
        f.notes.push_back("its container was empty (result 1100)");
    } else if (code == ResultIDs::R1068) {
        f.notes.push_back("result 1068: no result code in it, or another function than expected");
    } else if (!code.empty()) {
        // Rebuilds the one item that is certain as the tag, the text 0004 and the code: code 2000
        // gives the tag followed by 00042000. An empty code matches no branch and leaves the frame
        // without a note.
        f.knownDc = std::string(VeskaConsts::SubTAGs::tag000B) + "0004" + code;
        f.notes.push_back("only its result code is known");
    }
}

// Walks the steps once and types the register's frames that have data but no type. The hard case
// is an FF1 frame of seven characters, which can be an acknowledgement or a message with nothing
// after its function, so context decides. Example without terminal lines: the first such frame
// finds state Start and becomes IX, the next finds AwaitMessage and becomes AK. The pointers kept
// here stay good because no step is added during the walk.
void inferTypes(Operation& op) {
    const bool logged = op.terminalLogged;
    enum { Start, AwaitMessage, AwaitAnswer, Done } state = Start;
    const Frame* previous = nullptr;
    const Frame* previousSent = nullptr;
    // Terminal frames leave this set; it is cleared when the register sends, so a repeat is
    // recognised even if a frame was logged after the failed wait.
    bool waitFailed = false;  // since the register's last frame
    for (auto& s : op.steps) {
        if (s.kind == StepKind::Event && s.event == EventKind::WaitFailure) waitFailed = true;
        if (s.kind != StepKind::Frame) continue;
        Frame& f = s.frame;
        // After a frame without a message the register sends the same message again.
        const bool repeat = waitFailed && previousSent != nullptr && previousSent->data == f.data;
        if (f.dir == Direction::ToTerminal && f.type.empty() && f.data) {
            const std::string h = f.header();
            std::string type = "IX";
            // Three characters starting with F0, such as F01, mark a refusal whatever the state
            // is.
            if (h.size() == 3 && h.compare(0, 2, "F0") == 0) {
                type = "NK";
            } else if (op.acknowledged && h == "FF1" && f.data->size() == 7 && !repeat) {
                // With terminal lines, the frame just before must be the terminal's message of the
                // same function. Without them, the best evidence is that the register's last typed
                // frame was a message, so a reply from the terminal is due.
                const bool answersMessage =
                    logged ? previous != nullptr && previous->dir == Direction::FromTerminal &&
                                 previous->type == "IX" && previous->fct() == f.fct()
                           : state == AwaitMessage;
                if (answersMessage) type = "AK";
            }
            f.type = type;
            f.typeInferred = true;
        }
        // Types read from the trace move the state as well as inferred ones, so a mix of both is
        // followed correctly. An NK changes nothing: the register still waits for a message.
        if (f.dir == Direction::ToTerminal) {
            if (f.type == "AK")
                state = IsTerminalRequest(f.fct()) ? AwaitAnswer : Done;
            else if (f.type == "IX")
                state = AwaitMessage;
            previousSent = &f;
            waitFailed = false;
        }
        previous = &f;
    }
}

// Puts in the terminal's frames that a mode without its lines leaves out.
void inferTerminalFrames(Operation& op) {
    // Stays empty when the operation has no result, which turns off describeFinal's notes and the
    // closing inference below.
    const std::string code = op.result ? op.result->code : std::string();
    std::vector<Step> out;
    // Points into op.steps, not into out, whose elements move as it grows. It is cleared as soon
    // as an acknowledgement is inferred, so one message gets at most one.
    const Frame* lastSent = nullptr;  // the register's last message not yet acknowledged
    bool finalSeen = false;
    for (size_t i = 0; i < op.steps.size(); ++i) {
        const Step& s = op.steps[i];
        // The register's next frame, to tell a retry from a message that went through.
        const Frame* nextSent = nullptr;
        for (size_t j = i + 1; j < op.steps.size() && nextSent == nullptr; ++j)
            if (isToTerminal(op.steps[j])) nextSent = &op.steps[j].frame;
        // The same function sent again under FF2 or FF3 shows that the pending message was not
        // accepted, so a terminal frame seen in between must not be taken as following an
        // acknowledgement.
        const bool retried = nextSent != nullptr && lastSent != nullptr && isRetry(*nextSent) &&
                             nextSent->fct() == lastSent->fct();
        if (isFromTerminal(s) && op.acknowledged && lastSent != nullptr && !retried) {
            // A frame that the serial port reported (a fault): the message had gone through.
            Step ak = inferredFrame(s, "AK", lastSent->fct());
            ak.frame.notes.push_back("the acknowledgement of the register's message");
            out.push_back(ak);
            lastSent = nullptr;
        }
        if (isToTerminal(s)) {
            const Frame& f = s.frame;
            if (op.acknowledged) {
                // The register answers with AK or NK only after a message from the terminal, and
                // that message can come only once its own was acknowledged. Example: a logged IX
                // and AK of one function become IX, inferred AK, inferred IX, AK.
                if (lastSent != nullptr && (f.type == "AK" || f.type == "NK")) {
                    Step ak = inferredFrame(s, "AK", lastSent->fct());
                    ak.frame.notes.push_back("the acknowledgement of the register's message");
                    out.push_back(ak);
                    lastSent = nullptr;
                }
                if (f.type == "AK") {
                    Step m = inferredFrame(s, "IX", f.fct());
                    // A message with the operation's own function is its final response, so the
                    // result code describes it. Other functions are requests made on the way,
                    // about which the code says nothing.
                    if (f.fct() == op.fct) {
                        finalSeen = true;
                        describeFinal(m.frame, code);
                    }
                    out.push_back(m);
                } else if (f.type == "NK") {
                    // A refusal does not tell what it refused, so type and function are both left
                    // empty.
                    Step m = inferredFrame(s, "", "");
                    m.frame.notes.push_back("something the register refused");
                    out.push_back(m);
                } else if (f.type == "IX") {
                    // If lastSent is null, the message had been acknowledged and the repeat has
                    // another cause, such as a frame without a message. An acknowledgement
                    // time-out would then be wrong.
                    if (isRetry(f) && lastSent != nullptr)
                        out.push_back(eventStep(s, EventKind::AckTimeout,
                                                "not acknowledged (no answer, a refusal or a bad "
                                                "frame; the terminal's frames are not in the "
                                                "trace): sent again"));
                    lastSent = &s.frame;
                }
            } else if (f.type == "IX" && IsTerminalRequest(f.fct()) && f.fct() != op.fct) {
                // Without acknowledgements, the register sends a terminal-request function only as
                // the answer to that request, so the request goes in just before it. The
                // operation's own function is excluded because the register starts that one
                // itself.
                out.push_back(inferredFrame(s, "IX", f.fct()));
            }
        }
        if (s.kind == StepKind::Event && s.event == EventKind::WaitFailure) {
            if (op.acknowledged && lastSent != nullptr) {
                // Only a wait for a message fails this way: the message had been acknowledged.
                Step ak = inferredFrame(s, "AK", lastSent->fct());
                ak.frame.notes.push_back("the acknowledgement of the register's message");
                out.push_back(ak);
                lastSent = nullptr;
            }
            const Frame* sentBefore = nullptr;
            // The decrement in the condition makes the search start at i - 1 and end at index 0
            // without the unsigned index wrapping.
            for (size_t j = i; j-- > 0 && sentBefore == nullptr;)
                if (isToTerminal(op.steps[j])) sentBefore = &op.steps[j].frame;
            const bool logged = i > 0 && isFromTerminal(op.steps[i - 1]);
            // Identical data before and after the failed wait means that the message was repeated,
            // which points to a frame without data. A terminal frame logged right before the event
            // already shows it, and an event with its own text has another explanation.
            if (!logged && nextSent != nullptr && sentBefore != nullptr &&
                nextSent->data == sentBefore->data && s.what == kWaitEnded) {
                Step empty = inferredFrame(s, "", "");
                empty.frame.notes.push_back("a frame without message data (AK, NK or OT)");
                out.push_back(empty);
            }
        }
        out.push_back(s);
    }
    const bool sentSomething = std::any_of(op.steps.begin(), op.steps.end(),
                                           [](const Step& s) { return isToTerminal(s); });
    // What ended the operation may already be in the trace: a fault of the serial port, or a
    // wait that said why it failed.
    bool endExplained = false;
    // Looks back no further than the register's last frame, since earlier faults did not end the
    // operation. op.steps still holds the original list here.
    for (auto it = op.steps.rbegin(); it != op.steps.rend() && !isToTerminal(*it); ++it)
        if ((isFromTerminal(*it) && !it->frame.inferred) ||
            (it->kind == StepKind::Event && it->event == EventKind::WaitFailure &&
             it->what != kWaitEnded))
            endExplained = true;
    const bool linkFailure = code == ResultIDs::R1068;
    // R106B is left out because it stands for a time-out: no final message arrived, so none may be
    // invented. A link failure that the trace already explains needs no second frame either.
    if (!op.acknowledged && sentSomething && !code.empty() && code != ResultIDs::R106B &&
        !finalSeen && !(linkFailure && endExplained)) {
        Step last = out.back();
        Step m = inferredFrame(last, linkFailure ? "" : "IX", linkFailure ? "" : op.fct);
        if (linkFailure)
            m.frame.notes.push_back(
                "result 1068: a message without result code, another "
                "function, or a link failure");
        else
            describeFinal(m.frame, code);
        // The final response comes before the wait's failure line and the result.
        size_t at = out.size();
        while (at > 0 && out[at - 1].kind == StepKind::Event) --at;
        // With steps frame, wait failure, result event, the walk back stops right after the frame,
        // and the response goes in between it and the two events.
        out.insert(out.begin() + static_cast<long>(at), m);
    }
    op.steps = std::move(out);
}

// Adds a Callback step after a terminal message whose function CallbackOf knows, whether logged or
// inferred. The operation's own function is skipped, because that message is the final response
// and not a request to the host.
void addCallbacks(Operation& op) {
    std::vector<Step> out;
    for (size_t i = 0; i < op.steps.size(); ++i) {
        out.push_back(op.steps[i]);
        const Step& s = op.steps[i];
        if (!isFromTerminal(s) || s.frame.type != "IX") continue;
        std::string kind = CallbackOf(s.frame.fct());
        if (kind.empty() || s.frame.fct() == op.fct) continue;
        Step c;
        c.kind = StepKind::Callback;
        c.at = s.at;
        c.line = s.line;
        c.what = kind;
        c.dc = s.frame.dc();
        // Tells a request whose data is unknown from one whose data is known to be empty.
        c.dcKnown = s.frame.hasData();
        // The register acknowledges first, then calls the host, then answers.
        size_t j = i + 1;
        if (j < op.steps.size() && isToTerminal(op.steps[j]) && op.steps[j].frame.type == "AK") {
            out.push_back(op.steps[j]);
            c.at = op.steps[j].at;
            // The acknowledgement is already copied, so the outer loop must resume after it;
            // leaving i alone would put it in the list twice. The search for the answer starts at
            // the step behind it.
            i = j++;
        }
        for (; j < op.steps.size(); ++j) {
            if (isToTerminal(op.steps[j]) && op.steps[j].frame.type == "IX") {
                c.answer = op.steps[j].frame.dc();
                break;
            }
            // Another terminal frame before an answer means that this request got none in the
            // trace, so c.answer keeps its default.
            if (isFromTerminal(op.steps[j])) break;
        }
        out.push_back(c);
    }
    op.steps = std::move(out);
}

// Gives the generic wait and time-out events a cause, using the frames around them and the result
// code. It must follow inferTerminalFrames, whose frames and AckTimeout events keep a second
// time-out from being added here.
void refineEvents(Operation& op) {
    const std::string code = op.result ? op.result->code : std::string();
    int lastFrame = -1;
    for (size_t i = 0; i < op.steps.size(); ++i)
        if (op.steps[i].kind == StepKind::Frame) lastFrame = static_cast<int>(i);

    std::optional<std::string> previousSent;  // the register's last message
    bool fromTerminalSince = false;
    bool ackEventSince = false;
    for (size_t i = 0; i < op.steps.size(); ++i) {
        if (op.steps[i].kind == StepKind::Event && op.steps[i].event == EventKind::AckTimeout)
            ackEventSince = true;
        if (op.steps[i].kind == StepKind::Event && op.steps[i].event == EventKind::WaitFailure) {
            Step& s = op.steps[i];
            // What came next tells what ended the wait.
            const Step* next = nullptr;
            // Takes the next frame of either side: a terminal frame in between rules out the
            // reading that the register simply repeated itself.
            for (size_t j = i + 1; j < op.steps.size() && next == nullptr; ++j)
                if (op.steps[j].kind == StepKind::Frame) next = &op.steps[j];
            if (s.what != kWaitEnded) {
                // The line said what ended the wait.
            } else if (static_cast<int>(i) > lastFrame && code == ResultIDs::R106B) {
                s.event = EventKind::ResponseTimeout;
                s.what = "no message from the terminal within the response time-out";
            } else if (next != nullptr && next->frame.dir == Direction::ToTerminal &&
                       previousSent && next->frame.data == previousSent) {
                s.what = "a frame without a message arrived: the register sends its message again";
            } else if (static_cast<int>(i) > lastFrame && code == ResultIDs::R1068) {
                s.what =
                    "the wait failed: a refused, unreadable or malformed frame, or the end "
                    "of transmission";
            }
        }
        if (op.steps[i].kind != StepKind::Frame) continue;
        if (op.steps[i].frame.dir == Direction::FromTerminal) {
            fromTerminalSince = true;
            continue;
        }
        // Acknowledgements and refusals are skipped, so previousSent keeps the message that a
        // later retry is compared with.
        if (op.steps[i].frame.type != "IX") continue;
        // A retry with neither a terminal frame nor an AckTimeout event since the last message can
        // only follow a silent time-out.
        if (isRetry(op.steps[i].frame) && previousSent && !fromTerminalSince && !ackEventSince) {
            Step timeout = eventStep(op.steps[i], EventKind::AckTimeout,
                                     "no acknowledgement in time: sent again");
            op.steps.insert(op.steps.begin() + static_cast<long>(i), timeout);
            // The insertion moves the current frame and those behind it by one, so lastFrame moves
            // too, and the next line puts i back on the frame that was being handled.
            if (lastFrame >= static_cast<int>(i)) ++lastFrame;
            ++i;
        }
        previousSent = op.steps[i].frame.data;
        fromTerminalSince = false;
        ackEventSince = false;
    }
    // A time-out that no line of the wait explains: the last frame tells which wait it was.
    if (code == ResultIDs::R106B && lastFrame >= 0) {
        bool explained = false;
        for (size_t i = static_cast<size_t>(lastFrame) + 1; i < op.steps.size(); ++i)
            if (op.steps[i].kind == StepKind::Event &&
                (op.steps[i].event == EventKind::ResponseTimeout ||
                 op.steps[i].event == EventKind::AckTimeout))
                explained = true;
        const Step& last = op.steps[static_cast<size_t>(lastFrame)];
        if (!explained) {
            // A last frame that is the register's own message means the wait was for its
            // acknowledgement. After an AK, or in a dialogue without acknowledgements, it was for
            // the terminal's message.
            const bool unacknowledged = op.acknowledged &&
                                        last.frame.dir == Direction::ToTerminal &&
                                        last.frame.type == "IX";
            Step timeout =
                eventStep(last, unacknowledged ? EventKind::AckTimeout : EventKind::ResponseTimeout,
                          unacknowledged ? "no acknowledgement after the last attempt"
                                         : "no message from the terminal within the response "
                                           "time-out");
            if (op.hasEnd) timeout.at = op.end;
            op.steps.push_back(timeout);
        }
    }
}

// Notes frames of which the trace holds just a part. It runs after the other passes so that its
// test for the last step sees the finished list; inferred frames and those with a fault are passed
// over, as they have their explanation.
void markIncomplete(Operation& op, bool lastInFile) {
    for (size_t i = 0; i < op.steps.size(); ++i) {
        Step& s = op.steps[i];
        if (s.kind != StepKind::Frame || s.frame.inferred || s.frame.fault != Fault::None) continue;
        Frame& f = s.frame;
        // An end line, a later operation or a step after this frame each show that the trace went
        // on, so the cut was not caused by the end of the file.
        const bool atEnd = lastInFile && !op.hasEnd && i + 1 == op.steps.size();
        if (f.dir == Direction::FromTerminal && !f.raw.empty() &&
            f.raw.size() < static_cast<size_t>(frame::kHeaderLength)) {
            if (atEnd) {
                f.notes.push_back("the trace ends inside this frame");
            } else {
                f.fault = Fault::PartialHeader;
                f.notes.push_back("the header stalled for 120 ms: the register dropped it");
            }
        } else if (!f.data && !f.raw.empty()) {
            f.notes.push_back(atEnd ? "the trace ends inside this frame"
                                    : "the trace holds only part of this frame");
        }
    }
}

}  // namespace

// A frame without message data ends the wait for a message: the register says so at level 1,
// which tells that the frame carried no data.
void emptyFrames(Operation& op) {
    for (size_t i = 1; i < op.steps.size(); ++i) {
        if (op.steps[i].kind != StepKind::Event || op.steps[i].event != EventKind::WaitFailure)
            continue;
        Frame& f = op.steps[i - 1].frame;
        if (isFromTerminal(op.steps[i - 1]) && !f.inferred && !f.data &&
            (f.type == "AK" || f.type == "NK" || f.type == "OT"))
            f.data = std::string();
    }
}

// A frame without message data while the register waits for a message makes it send its own
// message again; one with data would have been refused or ended the operation.
void emptyBeforeRepeat(Operation& op) {
    const Step* lastSent = nullptr;
    for (size_t i = 0; i < op.steps.size(); ++i) {
        Step& s = op.steps[i];
        if (isToTerminal(s)) {
            lastSent = &s;
            continue;
        }
        if (!isFromTerminal(s) || s.frame.inferred || s.frame.data || lastSent == nullptr ||
            !(s.frame.type == "AK" || s.frame.type == "NK" || s.frame.type == "OT"))
            continue;
        for (size_t j = i + 1; j < op.steps.size(); ++j) {
            if (op.steps[j].kind != StepKind::Frame) continue;
            if (isToTerminal(op.steps[j]) && op.steps[j].frame.type == "IX" &&
                op.steps[j].frame.data == lastSent->frame.data)
                s.frame.data = std::string();
            // Just the first frame after this one counts. If it is anything but the same message
            // again, the data stays unknown.
            break;
        }
    }
}

// The order matters: inferTypes reads acknowledged and terminalLogged, and inferTerminalFrames
// also needs op.fct to recognise the final response.
void CompleteOperation(Operation& op, bool lastInFile) {
    emptyFrames(op);
    emptyBeforeRepeat(op);
    for (const auto& s : op.steps) {
        if (!isToTerminal(s)) continue;
        if (s.frame.crc) op.crc = true;
        if (!s.frame.data) continue;
        op.dialogueKnown = true;
        const std::string h = s.frame.header();
        // One such header among the register's frames settles the protocol for the whole
        // operation.
        if (h == "FF1" || h == "FF2" || h == "FF3") op.acknowledged = true;
    }
    for (const auto& s : op.steps)
        if (isFromTerminal(s) && s.frame.crc) op.crc = true;
    op.terminalLogged = (op.levels & kTerminalLevels) != 0;
    if (op.fct.empty()) {
        // Seven characters are a three-character header and four more for the function; shorter
        // data, such as a bare F0 refusal, cannot name one.
        for (const auto& s : op.steps)
            if (isToTerminal(s) && s.frame.data && s.frame.data->size() >= 7) {
                op.fct = s.frame.fct();
                break;
            }
        std::string name = DescribeFunction(op.fct);
        // The question mark shows that the name was deduced from a frame because no start line was
        // seen. A terminal request gives no name, since it belongs to some larger operation.
        if (!op.hasStart && !name.empty() && !IsTerminalRequest(op.fct)) op.name = name + "?";
    }
    inferTypes(op);
    // At least one register frame with data is required, because the terminal's side is derived
    // from those frames alone.
    if (!op.terminalLogged && op.dialogueKnown) {
        inferTerminalFrames(op);
        op.warnings.push_back(
            "the terminal's frames are not in the trace at this trace mode: those shown are "
            "inferred from the register's side");
    }
    addCallbacks(op);
    refineEvents(op);
    markIncomplete(op, lastInFile);
}

}  // namespace trace
