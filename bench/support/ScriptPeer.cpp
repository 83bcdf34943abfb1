/*
 * Plays the terminal's side of a script on a thread of its own. start copies the script and
 * launches run, which waits for each frame of the register, compares it whole, and writes the
 * terminal's frames; stop ends the thread. The mutex guards failure_ alone, since script_ and
 * repeat_ change only while no thread runs.
 */
#include "bench/support/ScriptPeer.h"

#include <unistd.h>

#include <cerrno>

#include "bench/support/FrameReader.h"

namespace bench {

namespace {

// Each wait is short so that stop() is seen quickly; it does not limit the answers.
constexpr int kWaitMs = 50;

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void ScriptPeer::start(const Script& script, bool repeat) {
    // The old thread must be joined first: assigning over a joinable std::thread ends the program.
    stop();
    script_ = script;
    repeat_ = repeat;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void ScriptPeer::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string ScriptPeer::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void ScriptPeer::fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later difference, even one met after another start, does not replace the first.
    if (failure_.empty()) failure_ = what;
}

void ScriptPeer::run() {
    FrameReader reader(fd_);
    std::string frame;
    size_t i = 0;
    while (!stopping_) {
        if (i == script_.size()) {
            if (!repeat_) {
                reader.next(frame, kWaitMs);
                continue;
            }
            i = 0;
        }
        const Step& step = script_[i];
        if (step.fromEcr) {
            // No whole frame yet: the same step is tried again once stopping_ has been looked at.
            if (!reader.next(frame, kWaitMs)) continue;
            if (frame != step.bytes) {
                fail("step " + std::to_string(i) + ": expected " + step.bytes + ", got " + frame);
                return;
            }
        } else if (!writeAll(fd_, step.bytes)) {
            fail("write failed");
            return;
        }
        ++i;
    }
}

}  // namespace bench
