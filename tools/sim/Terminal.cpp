/*
 * Plays the payment terminal against the register, one operation at a time. run picks a fresh
 * request out of the incoming frames and operate plays it: either as high-level steps, where take,
 * refuse, sendMessage and exchange handle acknowledgements, refusals and copies, or as frame
 * steps, where nothing is sent but what the script lists. Frames are read through next, which
 * serves inbox_ first; a method that reads a frame meant for a later stage puts it back there.
 * Setting over_ and end_ ends the whole run, while a plain return from a player ends just the
 * operation.
 */
#include "tools/sim/Terminal.h"

#include <chrono>

#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"
#include "tools/common/Container.h"

namespace sim {

namespace {

using F = VeskaConsts::FunctionIDs;
using VeskaConsts::Trames;

// The register acknowledges as soon as a message is in: a short wait is plenty.
constexpr int kAckWaitMs = 3000;
// After a refusal or a frame without a message the register sends again at once.
constexpr int kCopyWaitMs = 1500;
// The register answers after its host's callback, which may wait on a person at the till.
constexpr int kAnswerWaitMs = 120000;
// Lets the last frame reach the register before the line is taken down.
constexpr int kLingerMs = 300;

// These are the functions of the terminal's own built-in requests, so a message from the register
// that carries one is an answer and not a new operation.
bool TerminalFunction(const std::string& fct) {
    return fct == F::ECRInput || fct == F::Display || fct == F::Print || fct == F::Intermediate;
}

bool RetryHeader(const std::string& header) {
    return header == "FF2" || header == "FF3";
}

const char* RequestFunction(Step::Kind k) {
    switch (k) {
        case Step::Kind::Display:
            return F::Display;
        case Step::Kind::Print:
            return F::Print;
        case Step::Kind::Input:
            return F::ECRInput;
        default:
            return F::Intermediate;
    }
}

}  // namespace

// Three characters of header and four of function are the least a message can have: FF1ABCD12
// splits into FF1, ABCD and 12, and exactly seven characters leave dc empty. On failure the fields
// keep their old values.
bool Message::Split(const std::string& data) {
    if (data.size() < 7) return false;
    header = data.substr(0, 3);
    fct = data.substr(3, 4);
    dc = data.substr(7);
    return true;
}

// The channel, its log and the scenario are held by reference, so they must outlive the terminal.
Terminal::Terminal(Channel& channel, const Scenario& scenario, bool acknowledged)
    : ch_(channel), log_(channel.log()), scenario_(scenario), ack_(acknowledged) {}

// Each request that is played counts as one operation, even when it was broken off or an
// expectation was not met. Ignored frames do not count. A message with header FF2 or FF3 is
// dropped before its function is looked at, since no operation is waiting for a copy here.
Terminal::End Terminal::run(int count) {
    while (!over_ && (count <= 0 || operations_ < count)) {
        peer::Frame f;
        if (!next(f, -1)) break;
        Message m;
        if (f.type != Trames::IX) {
            log_.note("ignored: no operation under way");
        } else if (!m.Split(f.data)) {
            log_.note("ignored: not a message");
        } else if (RetryHeader(m.header)) {
            log_.note("ignored: a copy of a message left unanswered");
        } else if (TerminalFunction(m.fct)) {
            log_.note("ignored: an answer, but no request of the terminal is under way");
        } else {
            operate(f, m);
            ++operations_;
        }
    }
    // Tested before the count, so a line closed by the last counted operation is reported as
    // Closed, without another pause.
    if (over_) return end_;
    if (count > 0 && operations_ >= count) {
        ch_.pause(kLingerMs);
        return End::Count;
    }
    return end_;
}

void Terminal::operate(const peer::Frame& request, const Message& m) {
    checkDialogue(m);
    // Refusals left unspent, for example because the register stopped sending copies, must not
    // fall on the next request.
    nkLeft_ = otLeft_ = 0;
    ch_.splitNextHeader(-1);
    const FunctionScript* script = scenario_.find(m.fct);
    if (script != nullptr && script->lowLevel) {
        playFrames(script->frames, request);
    } else {
        playSteps(script != nullptr ? script->steps : default_.plan(m.fct, m.dc), m);
    }
}

// Warns once in the terminal's life and changes nothing else: the operation goes on in the
// dialogue chosen at the start. With ack_ set, header FFF triggers it; without, a header such as
// FF1 does.
void Terminal::checkDialogue(const Message& m) {
    if (warnedDialogue_) return;
    const bool plainHeader = m.header == VeskaConsts::FctIDHdr::NoSequence;
    if (ack_ && plainHeader) {
        warnedDialogue_ = true;
        log_.warn(
            "the register speaks the plain dialogue (header FFF); this simulator runs the "
            "acknowledged one: start it without --ack, or set ACK = 1 in the register's "
            "configuration");
    } else if (!ack_ && m.header.size() == 3 && m.header.compare(0, 2, "FF") == 0 && !plainHeader) {
        warnedDialogue_ = true;
        log_.warn(
            "the register speaks the acknowledged dialogue (header " + m.header +
            "); start this simulator with --ack, or set ACK = 0 in the register's configuration");
    }
}

// Nk and Ot steps only raise counters, which the next take spends. So Nk 2, Display refuses the
// request twice, takes its third sending and then sends the display, while Display, Nk 1, Input
// takes the request at once and refuses the answer to the input one time.
void Terminal::playSteps(const std::vector<Step>& steps, const Message& request) {
    last_ = request;
    bool taken = false;
    for (const Step& s : steps) {
        if (over_) return;
        // Refusals at the head of the list meet the request itself, before it is acknowledged.
        if (s.kind == Step::Kind::Nk) {
            nkLeft_ += s.number;
            continue;
        }
        if (s.kind == Step::Kind::Ot) {
            otLeft_ += s.number;
            continue;
        }
        if (s.kind == Step::Kind::Silent) {
            // Pending refusals are still sent, but take is bypassed so that the request is not
            // acknowledged.
            if (!taken) refuse(last_);
            log_.note("silent: nothing more is answered");
            return;
        }
        if (!taken) {
            // The request is taken at the first step that acts, not on arrival, which leaves room
            // for the refusals listed before it.
            taken = true;
            if (!take(last_)) return;
        }
        switch (s.kind) {
            case Step::Kind::Display:
            case Step::Kind::Print:
            case Step::Kind::Input:
            case Step::Kind::Intermediate:
            case Step::Kind::Request: {
                const std::string fct =
                    s.kind == Step::Kind::Request ? s.fct : RequestFunction(s.kind);
                Message answer;
                if (!exchange(fct, s.dc, answer)) return;
                // A wrong answer is recorded as a failure, and the remaining steps still play.
                if (s.kind == Step::Kind::Input && s.hasExpect && answer.dc != s.expect)
                    failure(s.line, "the answer to the input request is " +
                                        common::Quote(answer.dc) + ", expected " +
                                        common::Quote(s.expect));
                break;
            }
            case Step::Kind::Delay:
                if (!ch_.pause(s.number)) {
                    over_ = true;
                    end_ = End::Stopped;
                    return;
                }
                break;
            case Step::Kind::Final: {
                if (s.final == Step::FinalForm::None) {
                    log_.note("no final response");
                    break;
                }
                // The final response belongs to the original request; last_ may by now hold the
                // answer to a later exchange.
                const std::string dc = s.final == Step::FinalForm::Default
                                           ? default_.finalResponse(request.fct, request.dc)
                                           : s.dc;
                if (sendMessage(request.fct, dc) == Ack::Refused)
                    log_.note("the register refused the final response");
                break;
            }
            case Step::Kind::AkEmpty:
            case Step::Kind::NkEmpty:
            case Step::Kind::Overlong:
                for (int i = 0; i < (s.kind == Step::Kind::Overlong ? 1 : s.number); ++i) {
                    if (s.kind == Step::Kind::Overlong) {
                        // The seven characters of header and function are padded with 0 to one
                        // byte more than kMaxData. The bytes go out as they are, with no trailer
                        // added even when the CRC is on.
                        std::string data = (ack_ ? "FF1" : "FFF") + request.fct;
                        data.resize(frame::kMaxData + 1, '0');
                        ch_.sendBytes(frame::Header(Trames::IX, data.size()) + data,
                                      "frame of length 2051");
                    } else {
                        ch_.send(s.kind == Step::Kind::AkEmpty ? Trames::AK : Trames::NK, "");
                    }
                    // The register ignores these and goes on waiting: it does not send its
                    // last message again.
                }
                break;
            case Step::Kind::Garbage:
                ch_.sendBytes(s.text, "garbage");
                break;
            case Step::Kind::Cut: {
                const std::string data =
                    (ack_ ? "FF1" : "FFF") + request.fct + common::Item("000B", "0000");
                const std::string whole = frame::Build(Trames::IX, data, ch_.crc());
                // The frame is built whole and then shortened: with 20 bytes of data, the register
                // gets the frame header and the first 10.
                ch_.sendBytes(whole.substr(0, frame::kHeaderLength + data.size() / 2),
                              "frame cut off");
                break;
            }
            case Step::Kind::SplitHeader:
                ch_.splitNextHeader(s.number);
                break;
            case Step::Kind::Unexpected:
                // Unlike a Request step, this one waits for no answer. A refusal ends the
                // operation; a missing acknowledgement does not.
                if (sendMessage(s.fct, common::Item("000B", "0000")) == Ack::Refused) {
                    log_.note("refused by the register: the operation is over");
                    return;
                }
                break;
            case Step::Kind::Abortable:
                // When no abort comes in time, the steps after this one play as usual; when one
                // comes, they are skipped.
                if (awaitAbort(s.number)) {
                    // The cashier cancelled in time: the operation ends with the cancelled code.
                    if (sendMessage(request.fct, s.dc) == Ack::Refused)
                        log_.note("the register refused the final response");
                    return;
                }
                break;
            case Step::Kind::Close:
            case Step::Kind::Reset:
                // What was sent before must reach the register: a closing pty drops unread input.
                ch_.pause(kLingerMs);
                // On a line that can reconnect over_ stays false, so run goes on to the next
                // request. On other lines the close ends the whole run.
                if (ch_.line().reconnects()) {
                    // A connection ends; the terminal stays for the register's next one.
                    log_.note(s.kind == Step::Kind::Reset ? "resetting the connection"
                                                          : "closing the connection");
                    if (s.kind == Step::Kind::Reset) {
                        ch_.line().reset();
                    } else {
                        ch_.line().close();
                    }
                    return;
                }
                log_.note("closing the line");
                ch_.line().close();
                over_ = true;
                end_ = End::Closed;
                return;
            default:
                break;
        }
    }
    // A list of refusals only: the request is still to be taken.
    if (!taken) take(last_);
}

void Terminal::playFrames(const std::vector<FrameStep>& frames, const peer::Frame& request) {
    // The request that chose this script is the first frame an "expect" meets.
    bool requestPending = true;
    for (const FrameStep& s : frames) {
        if (over_) return;
        switch (s.kind) {
            case FrameStep::Kind::Expect: {
                peer::Frame f;
                // Remembers that f is the request itself. On a mismatch it must not go back to the
                // inbox, where run would find it and play the same script again.
                const bool isRequest = requestPending;
                bool got = requestPending;
                if (requestPending) {
                    f = request;
                    requestPending = false;
                } else {
                    got = next(f, s.timeoutMs);
                }
                // The register went another way than the replay: the replay ends there, and the
                // frame is left for what comes next (a new request, typically).
                if (!got) {
                    // A stop or a lost line is not something the register did wrong, so it is not
                    // counted as a failure.
                    if (over_) return;
                    failure(s.line, "expected " + s.type + ", nothing came within " +
                                        std::to_string(s.timeoutMs) + " ms");
                    return;
                }
                if (f.type != s.type) {
                    failure(s.line,
                            "expected " + s.type + ", got " + FrameLog::Summary(f.type, f.data));
                    if (!isRequest) inbox_.push_front(f);
                    return;
                }
                break;
            }
            case FrameStep::Kind::Send:
            case FrameStep::Kind::Raw:
                // Once the script has sent something, the request counts as consumed, and a later
                // expect waits for a new frame.
                requestPending = false;
                if (s.delayMs > 0 && !ch_.pause(s.delayMs)) {
                    over_ = true;
                    end_ = End::Stopped;
                    return;
                }
                if (s.kind == FrameStep::Kind::Send) {
                    ch_.send(s.type, s.data);
                } else {
                    ch_.sendBytes(s.data, "raw");
                }
                break;
            case FrameStep::Kind::Note:
                log_.note(s.data);
                break;
        }
    }
}

// False means either a timeout or the end of the run. Only the latter sets over_, so callers check
// it before they log a timeout. Frames put back in the inbox come out first and without waiting.
bool Terminal::next(peer::Frame& f, int timeoutMs) {
    if (!inbox_.empty()) {
        f = inbox_.front();
        inbox_.pop_front();
        return true;
    }
    if (over_) return false;
    switch (ch_.receive(f, timeoutMs)) {
        case Channel::Got::Frame:
            return true;
        case Channel::Got::Timeout:
            return false;
        case Channel::Got::Stopped:
            end_ = End::Stopped;
            break;
        case Channel::Got::Gone:
            end_ = End::Gone;
            break;
    }
    over_ = true;
    return false;
}

// Refuses as many copies of the register's message m as the scenario asks; m becomes the copy
// that follows the last refusal. False when the register stopped sending copies.
bool Terminal::refuse(Message& m) {
    // Within one take the NKs go before the OTs, whatever their order in the scenario: one Ot and
    // two Nk give NK, NK, OT. A new copy must arrive after each.
    while (nkLeft_ > 0 || otLeft_ > 0) {
        if (nkLeft_ > 0) {
            --nkLeft_;
            ch_.send(Trames::NK, "F01" + m.fct + std::to_string(VeskaConsts::Responses::DSYNC));
        } else {
            --otLeft_;
            ch_.send(Trames::OT, "");
        }
        if (!awaitCopy(m)) return false;
    }
    return true;
}

// Takes the register's message m: the refusals the scenario asks for, then its acknowledgement.
bool Terminal::take(Message m) {
    if (!refuse(m)) return false;
    if (ack_) ch_.send(Trames::AK, "FF1" + m.fct);
    // exchange compares later messages with this one to recognise a repeat whose acknowledgement
    // was lost.
    last_ = m;
    return true;
}

bool Terminal::awaitAbort(int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        peer::Frame f;
        // A wait of 0 gives up here without looking at the inbox, even if a frame is already
        // there.
        if (left <= 0 || !next(f, static_cast<int>(left))) {
            if (!over_) log_.note("no abort request within " + std::to_string(waitMs) + " ms");
            return false;
        }
        Message m;
        if (f.type == Trames::IX && m.Split(f.data) && m.fct == VeskaConsts::FunctionIDs::Abort) {
            if (ack_) ch_.send(Trames::AK, "FF1" + m.fct);
            log_.note("abort request received: the operation is cancelled");
            return true;
        }
        // Anything else is for what comes next.
        inbox_.push_front(f);
        return false;
    }
}

// A copy is known by its function and data. The header is not compared, since it may change to FF2
// or FF3 on a repeat. Each skipped frame starts a fresh wait of kCopyWaitMs.
bool Terminal::awaitCopy(Message& m) {
    for (;;) {
        peer::Frame f;
        if (!next(f, kCopyWaitMs)) {
            if (!over_) log_.note("no new copy of " + m.fct + ": the register gave up");
            return false;
        }
        Message c;
        if (f.type != Trames::IX || !c.Split(f.data)) continue;
        if (c.fct == m.fct && c.dc == m.dc) {
            m = c;
            return true;
        }
        if (isNewRequest(c)) {
            inbox_.push_front(f);
            log_.note("a new request: the operation is over");
            return false;
        }
        log_.note("ignored: not a copy of " + m.fct);
    }
}

Terminal::Ack Terminal::sendMessage(const std::string& fct, const std::string& dc) {
    ch_.send(Trames::IX, (ack_ ? "FF1" : VeskaConsts::FctIDHdr::NoSequence) + fct + dc);
    // Nothing is read in the plain dialogue, so Acked then means no more than sent.
    if (!ack_) return Ack::Acked;
    for (;;) {
        peer::Frame f;
        if (!next(f, kAckWaitMs)) {
            if (!over_) log_.note("no acknowledgement from the register");
            return Ack::Missing;
        }
        if (f.type == Trames::AK) return Ack::Acked;
        if (f.type == Trames::NK) return Ack::Refused;
        if (f.type == Trames::IX) {
            // A message where its acknowledgement belongs: the register is not acknowledging.
            inbox_.push_front(f);
            log_.note("a message instead of the acknowledgement");
            return Ack::Missing;
        }
    }
}

// A request of the terminal and the register's answer, which carries the same function.
bool Terminal::exchange(const std::string& fct, const std::string& dc, Message& answer) {
    // After Missing the answer is still awaited, because sendMessage may have put that very
    // message back in the inbox.
    if (sendMessage(fct, dc) == Ack::Refused) {
        log_.note("refused by the register: the operation is over");
        return false;
    }
    for (;;) {
        peer::Frame f;
        if (!next(f, kAnswerWaitMs)) {
            if (!over_) log_.note("no answer to " + fct + " from the register");
            return false;
        }
        Message m;
        if (f.type != Trames::IX || !m.Split(f.data)) continue;
        // Tested before isNewRequest: a Request step can name a function outside TerminalFunction,
        // and its answer would otherwise pass for a new operation. take may still refuse the
        // answer and fail when no copy follows, which ends the operation.
        if (m.fct == fct) {
            answer = m;
            return take(m);
        }
        if (RetryHeader(m.header) && m.fct == last_.fct && m.dc == last_.dc) {
            // Our acknowledgement of it went astray: acknowledge it again.
            if (ack_) ch_.send(Trames::AK, "FF1" + m.fct);
            continue;
        }
        if (isNewRequest(m)) {
            inbox_.push_front(f);
            log_.note("a new request: the operation is over");
            return false;
        }
        log_.note("ignored: not the answer to " + fct);
    }
}

// Callers rule out copies and the awaited answer first. TerminalFunction does not list the abort
// function, so an abort request read outside awaitAbort counts as new, and run plays it as an
// operation of its own.
bool Terminal::isNewRequest(const Message& m) const {
    return !RetryHeader(m.header) && !TerminalFunction(m.fct);
}

// Only counts and reports. Going on is the caller's choice: playSteps continues with its next
// step, playFrames ends the script.
void Terminal::failure(int line, const std::string& what) {
    ++failures_;
    log_.warn(scenario_.file + ":" + std::to_string(line) + ": " + what);
}

}  // namespace sim
