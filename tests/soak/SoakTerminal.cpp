/*
 * Plays a card terminal on the master side of a pty, with one thread that reads the register's
 * frames and answers them by the current plan. play() sets the plan for one operation, run() reads
 * the frames and passes them to handle(), and settle() makes the thread discard input until the
 * line is quiet. The plan is shared between the two threads under mutex_, and settle() waits on
 * changed_ for the thread's word. ExpectedCode() is the other half of each fault: a change to what
 * handle() sends may change the code the soak must expect.
 */
#include "tests/soak/SoakTerminal.h"

#include <chrono>

#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"

namespace soak {

namespace {

// The silence that settle() takes as the end of an operation's traffic; any bytes read start it
// again.
constexpr int kQuietMs = 30;
constexpr const char* kAbort = VeskaConsts::FunctionIDs::Abort;
constexpr const char* kDisplay = VeskaConsts::FunctionIDs::Display;

}  // namespace

// Indexed by the enum's value, so the names must keep the order of Fault and gain an entry with
// each new one.
const char* FaultName(Fault fault) {
    static const char* const kNames[] = {"None",
                                         "Silence",
                                         "NakThreeTimes",
                                         "OtFlood",
                                         "FramesWithoutData",
                                         "Garbage",
                                         "OverLong",
                                         "CutMidBody",
                                         "HeaderSplitByPause",
                                         "UnexpectedFunction",
                                         "NoResultCode",
                                         "EmptyResponse",
                                         "LineCloses"};
    return kNames[static_cast<int>(fault)];
}

std::string ExpectedCode(Fault fault, bool isAbort, bool acknowledged) {
    // A plain abort is sent and not answered: nothing the terminal does can change its outcome.
    if (isAbort && !acknowledged) return "";
    // An abort that gets past this point is acknowledged: it needs only an AK, so faults that
    // still deliver one leave it without a result item. A payment or echo test needs a usable
    // final response too, and fails under the same faults.
    switch (fault) {
        case Fault::None:
            return isAbort ? "" : "0000";
        case Fault::Silence:
        case Fault::LineCloses:
            return "106B";
        case Fault::NakThreeTimes:
        case Fault::OtFlood:
        case Fault::Garbage:
        case Fault::OverLong:
        case Fault::CutMidBody:
            return "1068";
        case Fault::FramesWithoutData:
        case Fault::HeaderSplitByPause:
        case Fault::UnexpectedFunction:
        case Fault::NoResultCode:
            return isAbort ? "" : "1068";
        case Fault::EmptyResponse:
            return isAbort ? "" : "1100";
    }
    // Reached only by a value outside the enum; it matches no real code, so the soak would report
    // it.
    return "?";
}

SoakTerminal::SoakTerminal(bool acknowledged) : ack_(acknowledged) {
    // Started in the body and not in the initialiser list: run() uses members declared after
    // thread_, such as the mutex and the flags, which must be constructed first.
    thread_ = std::thread([this] { run(); });
}

SoakTerminal::~SoakTerminal() {
    // run() tests the flag once a round. The join keeps the pty and the mutex alive until the
    // thread has left them.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void SoakTerminal::play(const std::string& fct, Fault fault, int displays) {
    std::lock_guard<std::mutex> lock(mutex_);
    fct_ = fct;
    fault_ = fault;
    displaysLeft_ = displays;
    // The count restarts with each operation, since several faults treat the first frame
    // differently from its repeats. Clearing idle_ matters too: left set, it would let the next
    // settle() return before the line was quiet.
    answered_ = 0;
    settling_ = false;
    idle_ = false;
}

void SoakTerminal::settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    settling_ = true;
    // The wait releases the mutex, which run() needs to report the quiet. A terminal that has hung
    // up reports idle as well, so this does not wait for ever.
    changed_.wait(lock, [this] { return idle_; });
}

void SoakTerminal::send(const std::string& bytes) {
    if (!hungUp_) peer::WriteAll(pty_.master(), bytes);
}

void SoakTerminal::sendFrame(const std::string& type, const std::string& data) {
    send(frame::Build(type, data, false));
}

void SoakTerminal::sendMessage(const std::string& fct, const std::string& dc) {
    // Three characters for the dialogue come before the function, which is why handle() looks for
    // the function at offset 3.
    sendFrame("IX", std::string(ack_ ? "FF1" : "FFF") + fct + dc);
}

void SoakTerminal::run() {
    auto quietSince = std::chrono::steady_clock::now();
    while (!stop_) {
        peer::Frame f;
        // Read without the mutex, so that play() and settle() need not wait for the line.
        bool got = !hungUp_ && peer::ReadFrame(pty_.master(), f, 20, false);
        if (hungUp_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto now = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        // Bytes that made no complete frame count as traffic too.
        if (got || !f.raw.empty()) quietSince = now;
        if (settling_) {
            if (hungUp_ || now - quietSince >= std::chrono::milliseconds(kQuietMs)) {
                idle_ = true;
                changed_.notify_all();
            }
            // A frame read while settling is dropped unanswered; an answer would start new
            // traffic.
            continue;
        }
        if (got) handle(f);
    }
}

// Runs on the terminal's thread with the plan locked.
void SoakTerminal::handle(const peer::Frame& f) {
    if (f.type != VeskaConsts::Trames::IX || f.data.size() < 7) return;  // the register's AK, NK
    const std::string fct = f.data.substr(3, 4);
    // Besides the operation's own function, the register's replies to display requests are taken;
    // other functions get no answer and are not counted.
    if (fct != fct_ && fct != kDisplay) return;
    const bool isAbort = fct_ == kAbort;
    const bool first = answered_++ == 0;
    const std::string final =
        std::string(ack_ ? "FF1" : "FFF") + fct_ + "000B00040000" + "00140004soak";
    switch (fault_) {
        case Fault::None:
            if (ack_) sendFrame("AK", "FF1" + fct);
            if (isAbort) return;
            // One step per register frame: with two displays, the request gets the first display,
            // the reply to it the second, and the next reply the final response.
            if (displaysLeft_ > 0) {
                --displaysLeft_;
                sendMessage(kDisplay, "00200004soak");
            } else {
                sendFrame("IX", final);
            }
            return;
        case Fault::Silence:
            return;
        case Fault::NakThreeTimes:
            sendFrame("NK", "F01" + fct + "6666");
            return;
        case Fault::OtFlood:
            sendFrame("OT", "");
            return;
        case Fault::FramesWithoutData:
            if (isAbort) {
                // answered_ is already 1 for the first frame, so an abort is first refused and its
                // repeat accepted, both by frames with no data.
                sendFrame(answered_ % 2 == 1 ? "NK" : "AK", "");
                return;
            }
            if (ack_) sendFrame("AK", "FF1" + fct);
            // The order is the reverse of the abort's: an empty AK for odd frames, an empty NK for
            // even ones, and never a final response.
            sendFrame(answered_ % 2 == 1 ? "AK" : "NK", "");
            return;
        case Fault::Garbage:
            if (first) send("\x01\x02 garbage without a start marker 0123456789 abcdefghij\r\n");
            return;
        case Fault::OverLong:
            send(std::string(VeskaConsts::Trames::DLE) + "IX2051");
            return;
        case Fault::CutMidBody:
            // With acknowledgements each repeat gets a cut AK; in the plain dialogue only the
            // first frame gets a cut response, and later ones get nothing.
            if (ack_) {
                send(frame::Build("AK", "FF1" + fct, false).substr(0, 24));
            } else if (first) {
                send(frame::Build("IX", final, false).substr(0, 30));
            }
            return;
        case Fault::HeaderSplitByPause: {
            // The first answer to an abort was split, so a repeat gets a whole AK and the abort
            // can still succeed, as ExpectedCode() requires.
            if (isAbort && ack_ && !first) {
                sendFrame("AK", "FF1" + fct);
                return;
            }
            if (!first) return;
            if (ack_ && !isAbort) sendFrame("AK", "FF1" + fct);
            // The split falls on the frame that decides the operation: the AK for an abort, the
            // final response for the others, whose AK has gone out whole.
            const std::string whole =
                isAbort ? frame::Build("AK", "FF1" + fct, false) : frame::Build("IX", final, false);
            send(whole.substr(0, 10));
            // The mutex is held during this pause, so a play() or settle() called meanwhile waits
            // for the rest to be sent.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            send(whole.substr(10));
            return;
        }
        case Fault::UnexpectedFunction:
        case Fault::NoResultCode:
        case Fault::EmptyResponse:
            if (!first) return;
            if (ack_) sendFrame("AK", "FF1" + fct);
            if (fault_ == Fault::UnexpectedFunction) {
                sendMessage(VeskaConsts::FunctionIDs::CloseSession, "000B00040000");
            } else {
                sendMessage(fct_, fault_ == Fault::NoResultCode ? "00140003123" : "");
            }
            return;
        case Fault::LineCloses:
            // From here run() stops reading and send() drops its bytes; nothing reopens the pty,
            // so the next operation needs a new SoakTerminal.
            hungUp_ = true;
            pty_.closeMaster();
            return;
    }
}

}  // namespace soak
