/*
 * Plays a scripted terminal against a cash register, over a pty or a TCP connection. Steps do not
 * run when they are added: methods such as expect() and sendRaw() append closures to steps_, which
 * run() later executes in order on thread_. The script must therefore be complete before start(),
 * as no lock guards steps_. Failures and the frames read are gathered under mutex_ while the
 * script goes on; finish() waits for done_, joins the thread and returns the failures.
 */
#include "tools/peer/TerminalPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"

namespace peer {

TerminalPeer::TerminalPeer(bool acknowledged, bool checksum) : ack_(acknowledged), crc_(checksum) {}

TerminalPeer::TerminalPeer(bool acknowledged, bool checksum, std::unique_ptr<TcpEnd> tcp)
    : tcp_(std::move(tcp)), ack_(acknowledged), crc_(checksum) {}

// Destroying a joinable std::thread ends the program, so a script not yet collected by finish() is
// waited for here, however long its steps take.
TerminalPeer::~TerminalPeer() {
    if (thread_.joinable()) thread_.join();
}

// mutex_ is not recursive, so a caller must not hold it here; the steps leave their locked block
// before they report.
void TerminalPeer::fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_ += what + "\n";
}

// The length is fixed at 0004, so code must have exactly four characters.
std::string TerminalPeer::result(const std::string& code) {
    return "000B0004" + code;
}

TerminalPeer& TerminalPeer::expect(const std::string& type, const std::string& fct, int timeoutMs) {
    steps_.push_back([this, type, fct, timeoutMs] {
        Frame f;
        // The wait is chosen when the step runs, so a frameWait() called later in the chain still
        // applies to it.
        if (!ReadFrame(fd(), f, timeoutMs < 0 ? frameWaitMs_ : timeoutMs, crc_)) {
            fail("expected " + type + " " + fct + ", got nothing (" + f.raw + ")");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back(f);
        }
        if (!type.empty() && f.type != type) fail("expected " + type + ", got " + f.raw);
        // The function follows a three-character header: in "FF1F004..." it sits at offset 3. The
        // size is tested first because compare() throws when the offset lies past the end.
        if (!fct.empty() && (f.data.size() < 7 || f.data.compare(3, 4, fct) != 0))
            fail("expected " + fct + ", got " + f.raw);
        if (!f.trailerOk) fail("bad trailer: " + f.raw);
    });
    return *this;
}

TerminalPeer& TerminalPeer::answerEvery(const std::vector<Reply>& replies, int quietMs,
                                        int maxAnswers) {
    steps_.push_back([this, replies, quietMs, maxAnswers] {
        Frame f;
        int answers = 0;
        while (ReadFrame(fd(), f, quietMs, crc_)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                frames_.push_back(f);
            }
            if (f.type != VeskaConsts::Trames::IX) continue;
            // With maxAnswers at 100, the 101st "IX" frame records the failure, once. Later frames
            // are still read and recorded but get no answer, so the loop can end by silence.
            if (++answers > maxAnswers) {
                if (answers == maxAnswers + 1)
                    fail("still sending after " + std::to_string(maxAnswers) + " answers");
                continue;
            }
            for (const auto& r : replies)
                if (!WriteAll(fd(), frame::Build(r.type, r.data, crc_))) fail("write failed");
        }
        // The loop also ends on a frame cut short; bytes left in raw tell that case from plain
        // silence.
        if (!f.raw.empty()) fail("partial frame: " + f.raw);
    });
    return *this;
}

TerminalPeer& TerminalPeer::expectSilence(int ms) {
    steps_.push_back([this, ms] {
        std::string got = DrainLine(fd(), ms);
        if (!got.empty()) fail("expected silence, got " + got);
    });
    return *this;
}

TerminalPeer& TerminalPeer::sendFrame(const std::string& type, const std::string& data) {
    return sendRaw(frame::Build(type, data, crc_));
}

TerminalPeer& TerminalPeer::sendMessage(const std::string& fct, const std::string& dc) {
    return sendFrame(VeskaConsts::Trames::IX, std::string(ack_ ? "FF1" : "FFF") + fct + dc);
}

TerminalPeer& TerminalPeer::sendAck(const std::string& fct) {
    return sendFrame(VeskaConsts::Trames::AK, "FF1" + fct);
}

TerminalPeer& TerminalPeer::sendRaw(const std::string& bytes) {
    steps_.push_back([this, bytes] {
        if (!WriteAll(fd(), bytes)) fail("write failed");
    });
    return *this;
}

TerminalPeer& TerminalPeer::pause(int ms) {
    steps_.push_back([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    return *this;
}

TerminalPeer& TerminalPeer::hangUp() {
    steps_.push_back([this] {
        if (tcp_) {
            tcp_->close();
        } else {
            pty_.closeMaster();
        }
    });
    return *this;
}

TerminalPeer& TerminalPeer::reset() {
    steps_.push_back([this] {
        if (tcp_) tcp_->reset();
    });
    return *this;
}

// fn runs on the script's thread with mutex_ free, so it may call received() or frames().
TerminalPeer& TerminalPeer::call(std::function<void()> fn) {
    steps_.push_back(std::move(fn));
    return *this;
}

TerminalPeer& TerminalPeer::receiveRequest(const std::string& fct) {
    expect("IX", fct);
    if (ack_) sendAck(fct);
    return *this;
}

// In the acknowledged dialogue this makes four frames: the request out, its "AK" in, the
// register's "IX" answer in, our "AK" out. Otherwise just the two "IX" frames are exchanged.
TerminalPeer& TerminalPeer::request(const Request& r) {
    sendMessage(r.fct, r.dc);
    if (ack_) expect("AK", r.fct);
    expect("IX", r.fct);
    if (ack_) sendAck(r.fct);
    return *this;
}

TerminalPeer& TerminalPeer::respond(const std::string& fct, const std::string& dc) {
    sendMessage(fct, dc);
    if (ack_) expect("AK", fct);
    return *this;
}

TerminalPeer& TerminalPeer::serve(const std::string& fct, const std::vector<Request>& requests,
                                  const std::string& finalDc) {
    receiveRequest(fct);
    for (const auto& r : requests) request(r);
    return respond(fct, finalDc);
}

void TerminalPeer::run() {
    // A failed connection is recorded but does not stop the script, so the steps after it may add
    // failures of their own.
    if (tcp_ && !tcp_->establish(5000)) fail("no connection with the register");
    for (auto& step : steps_) step();
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
}

void TerminalPeer::start() {
    thread_ = std::thread([this] { run(); });
}

std::string TerminalPeer::finish(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_) break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // A stuck script: cut the line so that its reads end.
            if (tcp_) {
                // shutdown() ends the script's blocked reads without closing the descriptor, which
                // the script's thread may still be using.
                if (tcp_->fd() >= 0) shutdown(tcp_->fd(), SHUT_RDWR);
            } else {
                pty_.closeMaster();
            }
            fail("script did not finish");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a cut the remaining steps still run, pauses included, so this can return well after
    // timeoutMs. Once joined, the script can add no more failures.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

std::vector<std::string> TerminalPeer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& f : frames_) out.push_back(f.raw);
    return out;
}

std::vector<Frame> TerminalPeer::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

}  // namespace peer
