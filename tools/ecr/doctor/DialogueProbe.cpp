/*
 * Sends an echo test of its own over a serial line and works out from the frames that come back
 * which dialogue and checksum the terminal uses. The constructor opens the line, run() makes one
 * trial on it and the destructor closes it, so several trials can share one open line. Within a
 * trial the received bytes gather in one buffer, Frames() cuts them up, and the order of the
 * frames and their trailers give the verdict. A line that did not open leaves a text in error(),
 * and each trial then comes back unanswered.
 */
#include "tools/ecr/doctor/DialogueProbe.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "link/Checksum.h"
#include "link/FrameFormat.h"
#include "link/FrameVocabulary.h"

namespace doctor {

namespace {

using Clock = std::chrono::steady_clock;
using VeskaConsts::Trames;

// The request is a header followed by this code: "FFF" + "F00F" in the plain dialogue, "FF1" +
// "F00F" in the acknowledged one. The code thus starts at offset 3 in both, where IsEchoAnswer()
// looks for it.
constexpr const char* kEcho = "F00F";
constexpr const char* kPlainHeader = "FFF";
constexpr const char* kFirstAttempt = "FF1";
// Once the answer is in, the line stays quiet this long before it is read as whole: its
// trailer, if any, follows at once.
constexpr int kQuietMs = 200;

// A frame taken apart: type is the two characters after the marker, message is what follows the
// header up to the counted length. Both are copies, so they do not depend on the receive buffer.
struct SeenFrame {
    std::string type;
    std::string message;
    bool trailer = false;
};

// The frames in bytes, each from a start marker; a frame followed by its own trailer carries
// one. The last frame counts only once its counted length is in.
std::vector<SeenFrame> Frames(const std::string& bytes) {
    std::vector<SeenFrame> frames;
    const std::string marker = Trames::DLE;
    size_t at = 0;
    for (;;) {
        const size_t start = bytes.find(marker, at);
        // A header not yet complete ends the search. run() parses the whole buffer again after
        // more bytes, so nothing is lost by stopping here.
        if (start == std::string::npos ||
            bytes.size() < start + static_cast<size_t>(frame::kHeaderLength))
            break;
        const std::string digits = bytes.substr(start + 17, 4);
        const bool number =
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int length = number ? std::stoi(digits) : 0;
        // The length counts from the start marker, header included and trailer excluded, so a
        // value below the header length cannot be real. Text that is not all digits becomes 0 and
        // fails the same test.
        if (length < frame::kHeaderLength || length > frame::kMaxLength) {
            // Moves on by one byte only, so that a true marker close behind a false one is still
            // found.
            at = start + 1;
            continue;
        }
        const size_t end = start + static_cast<size_t>(length);
        if (bytes.size() < end) break;
        SeenFrame f;
        f.type = bytes.substr(start + frame::kMarkerLength, 2);
        f.message = bytes.substr(start + frame::kHeaderLength, end - start - frame::kHeaderLength);
        const std::string_view counted(bytes.data() + start, end - start);
        // The trailer is computed from the counted bytes and compared with what follows them. A
        // wrong or half-received trailer therefore reads as none, and its bytes stay in the search
        // for the next marker.
        f.trailer = bytes.size() >= end + frame::kTrailerLength &&
                    bytes.compare(end, frame::kTrailerLength, FrameTrailer(counted)) == 0;
        frames.push_back(f);
        at = end + (f.trailer ? frame::kTrailerLength : 0);
    }
    return frames;
}

bool IsEchoAnswer(const SeenFrame& f) {
    // The size is tested first because compare() throws when its start lies beyond the end of the
    // string.
    return f.type == Trames::IX && f.message.size() >= 7 && f.message.compare(3, 4, kEcho) == 0;
}

// Never negative, and 0 once less than a whole millisecond is left, which ends the loops that test
// it.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::string LineSetting::keys() const {
    return std::string("ACK = ") + (ack ? "1" : "0") + ", CRC = " + (crc ? "1" : "0");
}

std::string LineSetting::words() const {
    return std::string(ack ? "the acknowledged dialogue" : "the plain dialogue") +
           (crc ? " with the CRC trailer" : " without the CRC trailer");
}

DialogueProbe::DialogueProbe(const platform::LineEndpoint& endpoint,
                             const platform::LineSettings& settings, int waitMs, int settleMs)
    : waitMs_(waitMs), settleMs_(settleMs) {
    platform::OpenedLine opened = platform::OpenLine(endpoint, settings);
    if (opened.failedStep != platform::OpenStep::None) {
        // The opener's own reason is preferred; the system's text for the error number fills in
        // when there is none.
        error_ = !opened.reason.empty() ? opened.reason : std::strerror(opened.error);
        return;
    }
    line_ = std::move(opened.line);
}

DialogueProbe::~DialogueProbe() {
    if (line_) line_->close();
}

// Each early return leaves answered false and terminal at its defaults, so terminal means
// something only when answered is true.
DialogueProbe::Trial DialogueProbe::run(LineSetting form) {
    Trial trial;
    if (!line_) return trial;
    char buf[512];
    // What the terminal still sends of an earlier exchange is not this trial's answer.
    const auto settled = Clock::now() + std::chrono::milliseconds(settleMs_);
    // Reads and discards for the whole settling time, however much arrives; late bytes do not
    // prolong it.
    while (MsLeft(settled) > 0)
        if (line_->read(buf, sizeof buf, MsLeft(settled)) < 0) return trial;
    line_->purge();

    const std::string request = std::string(form.ack ? kFirstAttempt : kPlainHeader) + kEcho;
    const std::string sent = frame::Build(Trames::IX, request, form.crc);
    // A partly written frame counts as not sent, since no answer to it could be judged.
    if (line_->write(sent.data(), sent.size(), waitMs_) != static_cast<long>(sent.size()))
        return trial;

    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs_);
    std::vector<SeenFrame> frames;
    while (MsLeft(deadline) > 0) {
        // A read that brings nothing is the sign of quiet. Bytes that keep coming put off the
        // parsing, but not beyond the deadline.
        const long n = line_->read(buf, sizeof buf, std::min(kQuietMs, MsLeft(deadline)));
        if (n < 0) break;
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            continue;
        }
        frames = Frames(got);
        // An acknowledgement alone does not end the wait; the loop goes on until the echo answer
        // is there or time runs out.
        if (std::any_of(frames.begin(), frames.end(), IsEchoAnswer)) break;
    }
    // Parsed once more because the deadline or a read error can end the loop with bytes not yet
    // looked at.
    frames = Frames(got);
    const auto answer = std::find_if(frames.begin(), frames.end(), IsEchoAnswer);
    if (answer == frames.end()) return trial;
    trial.answered = true;
    trial.terminal.crc = answer->trailer;
    // A terminal in the acknowledged dialogue acknowledges the request before it answers.
    trial.terminal.ack = std::any_of(frames.begin(), answer,
                                     [](const SeenFrame& f) { return f.type == Trames::AK; });
    if (trial.terminal.ack) {
        // Its answer is acknowledged as it expects, or it waits and sends it again.
        const std::string ack =
            frame::Build(Trames::AK, std::string(kFirstAttempt) + kEcho, trial.terminal.crc);
        line_->write(ack.data(), ack.size(), waitMs_);
    }
    return trial;
}

}  // namespace doctor
