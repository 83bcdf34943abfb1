/*
 * Recognises a trace entry by the fixed text it begins with and splits off the value behind it.
 * Classify tries the operation start and end lines first, as they have fixed text on both sides of
 * a name, then takes the first label in kPatterns that matches. The Shape of that pattern decides
 * which field of Line gets the remainder, and Result and Elapsed are then split once more. An
 * entry that matches nothing stays Unknown with its other fields empty. TakesNoText works on the
 * kind alone, after classification.
 */
#include "tools/trace/LineKinds.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tracing/TraceTexts.h"

namespace trace {

namespace {

// Decides where Classify puts the text behind the label. Fixed sends it all to surplus, Detail
// sends it all to detail, and Number parses the leading digits and leaves the remainder in
// surplus. A Fixed label still matches when more text follows it.
enum class Shape {
    Fixed,   // the text is the label alone
    Detail,  // the label, then a value to the end of the entry
    Number,  // the label, then a signed decimal number
};

// One row of the label table. The label is compared as a prefix and its length is measured when
// matching, so it must be a non-null, zero-terminated string.
struct Pattern {
    const char* label;
    LineKind kind;
    Shape shape;
};

namespace text = tracing::text;

// The order matters, because the first matching prefix wins: if one label begins with the whole of
// another, the longer one must stand first. Several labels may share a kind, even with different
// shapes, as the Cancel rows do. The Ignored rows are needed too, since without them those entries
// would come out as Unknown. When adding a row with a new kind, decide as well whether TakesNoText
// should list it.
constexpr Pattern kPatterns[] = {
    {text::kResult, LineKind::Result, Shape::Detail},
    {text::kRunnerBefore, LineKind::RunnerBefore, Shape::Detail},
    {text::kRunnerAfter, LineKind::RunnerAfter, Shape::Detail},
    {text::kRunnerTooManyEmpty, LineKind::TooManyEmpty, Shape::Number},
    {text::kCallbackException, LineKind::CallbackException, Shape::Detail},
    {text::kAsyncException, LineKind::AsyncCallbackException, Shape::Fixed},
    {text::kCancelNotRunning, LineKind::Cancel, Shape::Fixed},
    {text::kCancelRunning, LineKind::Cancel, Shape::Detail},
    {text::kCancelNotSent, LineKind::Cancel, Shape::Detail},
    {text::kCancelHeld, LineKind::Cancel, Shape::Detail},
    {text::kCancelDropped, LineKind::Cancel, Shape::Detail},
    {text::kCancelException, LineKind::AsyncCallbackException, Shape::Fixed},
    {text::kConfigError, LineKind::ConfigError, Shape::Fixed},
    {text::kConfigureBusy, LineKind::ConfigureBusy, Shape::Detail},
    {text::kInitApiWait, LineKind::WaitForOperation, Shape::Detail},
    {text::kDelApiWait, LineKind::WaitForOperation, Shape::Detail},
    {text::kBusy, LineKind::Busy, Shape::Detail},
    {text::kAbortRunning, LineKind::AbortRunning, Shape::Detail},
    {text::kAbortHeld, LineKind::AbortRunning, Shape::Detail},
    {text::kAbortDropped, LineKind::AbortRunning, Shape::Detail},
    {text::kSignOnTimeoutHead, LineKind::SignOnTimeout, Shape::Detail},
    {text::kInvalidLength, LineKind::ContainerError, Shape::Detail},
    {text::kValueTooLong, LineKind::ContainerError, Shape::Detail},

    {text::kSendMessage, LineKind::AnnounceIX, Shape::Detail},
    {text::kSendFunction, LineKind::Ignored, Shape::Detail},
    {text::kAbortMessage, LineKind::AbortSent, Shape::Detail},
    {text::kAbortFunction, LineKind::AbortSent, Shape::Detail},
    {text::kMessageTooLong, LineKind::MessageTooLong, Shape::Number},
    {text::kAckWaitStatus, LineKind::AckWaitResult, Shape::Number},
    {text::kAckWaitMessage, LineKind::AckWaitData, Shape::Detail},
    {text::kAckWaitFunction, LineKind::Ignored, Shape::Detail},
    {text::kAckWaitContainer, LineKind::Ignored, Shape::Detail},
    {text::kAckWaitAcknowledged, LineKind::Ignored, Shape::Fixed},
    {text::kSendResult, LineKind::SendResult, Shape::Number},
    {text::kEmpil, LineKind::Ignored, Shape::Detail},
    {text::kDepilFrame, LineKind::Depil, Shape::Detail},
    {text::kDepilFunction, LineKind::Ignored, Shape::Detail},
    {text::kDepilContainer, LineKind::Ignored, Shape::Detail},
    {text::kReceivedMessage, LineKind::ReceivedData, Shape::Detail},
    {text::kAnswerFunctionIn, LineKind::Ignored, Shape::Detail},
    {text::kAnswerFunctionOut, LineKind::Ignored, Shape::Detail},
    {text::kAnswerFunctionRef, LineKind::Ignored, Shape::Detail},
    {text::kAckSent, LineKind::AnnounceAK, Shape::Detail},
    {text::kDsyncRefusalSent, LineKind::AnnounceNKDsync, Shape::Detail},
    {text::kOtherRefusalSent, LineKind::AnnounceNKOther, Shape::Detail},
    {text::kAbortAcknowledged, LineKind::AbortAcknowledged, Shape::Fixed},
    {text::kEmptyFrameIgnored, LineKind::EmptyFrameIgnored, Shape::Number},
    {text::kReceiveTooManyEmpty, LineKind::ReceiveTooManyEmpty, Shape::Number},
    {text::kFrameSkipped, LineKind::FrameSkipped, Shape::Detail},
    {text::kFinalRepeated, LineKind::FinalRepeated, Shape::Detail},
    {text::kLateAnswer, LineKind::LateAnswer, Shape::Detail},
    {text::kAbortRefused, LineKind::AbortRefused, Shape::Fixed},
    {text::kWaitFailure, LineKind::WaitFailure, Shape::Fixed},
    {text::kWaitFormatError, LineKind::WaitFormatError, Shape::Fixed},
    {text::kInvalidMode, LineKind::InvalidMode, Shape::Fixed},
    {text::kInvalidRole, LineKind::InvalidRole, Shape::Detail},

    {text::kPreSend, LineKind::PreSend, Shape::Detail},
    {text::kElapsed, LineKind::Elapsed, Shape::Detail},
    {text::kPreReceiveFrame, LineKind::PreReceiveFrame, Shape::Detail},
    {text::kBadTrailer, LineKind::ReceivedBadTrailer, Shape::Fixed},
    {text::kEndOfTransmission, LineKind::ReceivedOT, Shape::Fixed},
    {text::kAckReceived, LineKind::ReceivedAK, Shape::Fixed},
    {text::kNakReceived, LineKind::ReceivedNK, Shape::Fixed},
    {text::kMessageReceived, LineKind::ReceivedIX, Shape::Fixed},
    {text::kOtherReceived, LineKind::ReceivedOther, Shape::Fixed},

    {text::kPortHandle, LineKind::PortHandle, Shape::Detail},
    {text::kPortOpened, LineKind::PortOpen, Shape::Detail},
    {text::kPortOpenFailureName, LineKind::PortOpenFailure, Shape::Detail},
    {text::kPortOpenFailureError, LineKind::PortOpenFailure, Shape::Detail},
    {text::kPortErrorHead, LineKind::PortError, Shape::Detail},
    {text::kPortClosed, LineKind::PortClose, Shape::Detail},
    {text::kPortReopen, LineKind::PortReopen, Shape::Detail},
    {text::kPortUnknown, LineKind::PortUnknown, Shape::Fixed},
    {text::kTcpConnected, LineKind::PortOpen, Shape::Detail},
    {text::kTcpListening, LineKind::PortOpen, Shape::Detail},
    {text::kTcpRefused, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpUnknownName, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpTimeout, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpConnectFailed, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpListenFailed, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpInvalid, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpNoTerminal, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpLost, LineKind::LineDown, Shape::Detail},
    {text::kTcpClosed, LineKind::PortClose, Shape::Detail},
    {text::kTcpReconnect, LineKind::NetworkReconnect, Shape::Detail},
    {text::kTcpWaiting, LineKind::NetworkWait, Shape::Detail},
    {text::kTcpSecond, LineKind::NetworkSecond, Shape::Detail},
    {text::kTcpListenRefused, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpAllowInvalid, LineKind::PortOpenFailure, Shape::Detail},
    {text::kTcpNotAllowed, LineKind::NetworkSecond, Shape::Detail},
    {text::kTcpSilent, LineKind::LineDown, Shape::Detail},
    {text::kSent, LineKind::Sent, Shape::Detail},
    {text::kSendFailure, LineKind::SendFailure, Shape::Detail},
    {text::kReceiveHeader, LineKind::ReceiveHeader, Shape::Detail},
    {text::kReceiveBody, LineKind::ReceiveBody, Shape::Detail},
    {text::kWaitingMessage, LineKind::WaitingMessage, Shape::Detail},
    {text::kBadMarker, LineKind::ReceiveBadMarker, Shape::Fixed},
    {text::kSkipped, LineKind::ReceiveSkipped, Shape::Number},
    {text::kOverlong, LineKind::ReceiveOverlong, Shape::Number},
    {text::kReadError, LineKind::ReceiveReadError, Shape::Number},
    {text::kCut, LineKind::ReceiveCut, Shape::Number},
    {text::kLineDown, LineKind::LineDown, Shape::Detail},
    {text::kLockWait, LineKind::LockWait, Shape::Detail},

    {text::kJournalUnavailable, LineKind::JournalUnavailable, Shape::Detail},
    {text::kInDoubt, LineKind::JournalInDoubt, Shape::Detail},
    {text::kJournalFallback, LineKind::JournalFallback, Shape::Detail},
    {text::kJournalMerged, LineKind::JournalMerged, Shape::Detail},
    {text::kJournalLost, LineKind::JournalLost, Shape::Detail},
    {text::kJournalSettled, LineKind::JournalSettled, Shape::Detail},
};

// "-12abc" -> -12, rest "abc".
long leadingNumber(const std::string& s, std::string& rest) {
    // Skips one optional sign; `digits` then runs to the first character that is not a digit. The
    // cast in the loop is needed because isdigit is undefined for negative char values, which
    // bytes above 127 can be.
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = i;
    while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
    // With no digit the whole text goes back as rest, sign included: "-abc" gives 0 and "-abc". A
    // real zero differs only in what is left, as "0abc" gives 0 and "abc".
    if (digits == i) {
        rest = s;
        return 0;
    }
    // rest is written before s is read for the last time, so the caller must pass two different
    // strings.
    rest = s.substr(digits);
    // strtol stops at the limits of long when the digits are too many, so a huge number is clamped
    // and does not wrap.
    return std::strtol(s.substr(0, digits).c_str(), nullptr, 10);
}

// n must be the full length of p. A text shorter than the label simply compares unequal. An empty
// label would match every entry.
bool startsWith(const std::string& s, const char* p, size_t n) {
    return s.compare(0, n, p) == 0;
}

constexpr const char* kStartHead = text::kStartHead;
constexpr const char* kStartTail = text::kStartTail;
constexpr const char* kEndHead = text::kEndHead;
constexpr const char* kEndTail = text::kEndTail;

// Reads a line made of head, name and tail, and puts the name in detail. The head alone is not
// enough: without the tail the answer is false, and Classify goes on to the label table with the
// same Line.
bool operationLine(const std::string& text, Line& out) {
    const char* head;
    const char* tail;
    if (startsWith(text, kStartHead, std::strlen(kStartHead))) {
        head = kStartHead;
        tail = kStartTail;
        out.kind = LineKind::OpStart;
    } else if (startsWith(text, kEndHead, std::strlen(kEndHead))) {
        head = kEndHead;
        tail = kEndTail;
        out.kind = LineKind::OpEnd;
    } else {
        return false;
    }
    // The search starts behind the head, so text in the head cannot pass for the tail, and the
    // first tail found ends the name. With a head of 10 characters and the tail found at 17, the
    // name is the 7 characters from position 10.
    size_t at = text.find(tail, std::strlen(head));
    if (at == std::string::npos) {
        // The kind was set when the head matched, so it has to be taken back here. Otherwise an
        // entry that matches no label either would leave Classify as an operation line.
        out.kind = LineKind::Unknown;
        return false;
    }
    out.detail = text.substr(std::strlen(head), at - std::strlen(head));
    // The sign-on start line names the class as well.
    if (out.detail == tracing::text::kSignOnName) out.detail = "SignOn";
    std::string rest = text.substr(at + std::strlen(tail));
    // One line break directly after an end line does not count as surplus. Only the first is
    // dropped, and a start line keeps its own.
    if (out.kind == LineKind::OpEnd && !rest.empty() && rest[0] == '\n') rest.erase(0, 1);
    out.surplus = rest;
    return true;
}

}  // namespace

// Always returns a Line; a caller learns of an unrecognised entry from the kind Unknown. The
// fields that a kind does not use keep their defaults, so a number of 0 may also mean that none
// was read.
Line Classify(const Entry& entry) {
    Line line;
    const std::string& text = entry.text;
    // A complete start or end line is finished here and skips both the table and the second split
    // below.
    if (operationLine(text, line)) return line;
    for (const auto& p : kPatterns) {
        size_t n = std::strlen(p.label);
        if (!startsWith(text, p.label, n)) continue;
        line.kind = p.kind;
        std::string rest = text.substr(n);
        switch (p.shape) {
            case Shape::Fixed:
                line.surplus = rest;
                break;
            case Shape::Detail:
                line.detail = rest;
                break;
            case Shape::Number:
                // For a remainder of "12", a line break and "ab", the number is 12 and the surplus
                // starts at the line break.
                line.number = leadingNumber(rest, line.surplus);
                break;
        }
        // Ends the search at the first match; the breaks above leave only the switch.
        break;
    }
    // Second pass, for the two kinds whose remainder has an inner structure that Shape cannot
    // express. Both arrive with the whole remainder in detail.
    switch (line.kind) {
        case LineKind::Result: {
            // "<item>": the item ends at the last '>' of the entry.
            size_t close = line.detail.rfind('>');
            // Searching from the back keeps a '>' that belongs to the item: "a>b>xy" gives the
            // item "a>b" and the surplus "xy". If there is none, the text stays whole in detail.
            if (close != std::string::npos) {
                // The surplus must be copied before detail is shortened, or it would be lost.
                line.surplus = line.detail.substr(close + 1);
                line.detail.resize(close);
            }
            break;
        }
        case LineKind::Elapsed: {
            // Raw piece "<elapsed>  - Timeout <time-out>".
            std::string rest;
            line.number = leadingNumber(line.detail, rest);
            const std::string sep = tracing::text::kTimeoutSeparator;
            // Without the separator number2 stays 0 and surplus stays empty. The unsplit text can
            // still be read in detail, which this case does not change.
            if (rest.compare(0, sep.size(), sep) == 0)
                line.number2 = leadingNumber(rest.substr(sep.size()), line.surplus);
            break;
        }
        default:
            break;
    }
    return line;
}

// The list is kept by hand and is not derived from Shape. A kind alone cannot always tell, since
// Cancel comes from both Fixed and Detail labels. Kinds left out, Unknown among them, give false,
// and so does a new kind until it is added.
bool TakesNoText(LineKind kind) {
    switch (kind) {
        case LineKind::OpStart:
        case LineKind::OpEnd:
        case LineKind::ConfigError:
        case LineKind::WaitFailure:
        case LineKind::WaitFormatError:
        case LineKind::InvalidMode:
        case LineKind::ReceivedBadTrailer:
        case LineKind::ReceivedOT:
        case LineKind::ReceivedAK:
        case LineKind::ReceivedNK:
        case LineKind::ReceivedIX:
        case LineKind::ReceivedOther:
        case LineKind::PortUnknown:
        case LineKind::ReceiveBadMarker:
        // Result is a Detail row in kPatterns, as is Elapsed below, but Classify finds where their
        // values end, so text behind that point can be told apart. For other Detail kinds the
        // value runs to the end of the entry.
        case LineKind::Result:
        case LineKind::AckWaitResult:
        case LineKind::SendResult:
        case LineKind::TooManyEmpty:
        case LineKind::Elapsed:
        case LineKind::ReceiveOverlong:
        case LineKind::ReceiveCut:
            return true;
        default:
            return false;
    }
}

}  // namespace trace
