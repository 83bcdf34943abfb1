// A payment terminal on the master side of a pty, played from a script of steps: what to
// expect from the cash register, what to answer, pauses and faults. Runs in its own thread.
#ifndef VESKA_TOOLS_PEER_TERMINALPEER_H
#define VESKA_TOOLS_PEER_TERMINALPEER_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/peer/FrameIO.h"
#include "tools/peer/Pty.h"
#include "tools/peer/TcpEnd.h"

namespace peer {

// One terminal request served before the final response.
struct Request {
    std::string fct;  // "F004", "F005", "F006" or "F016"
    std::string dc;   // its container
};

// A frame the terminal sends back.
struct Reply {
    std::string type;  // "AK", "NK", "OT", "IX"...
    std::string data;
};

class TerminalPeer {
  public:
    TerminalPeer(bool acknowledged = false, bool checksum = false);
    // The same terminal on a TCP connection instead of the pty; the connection is made when the
    // script starts.
    TerminalPeer(bool acknowledged, bool checksum, std::unique_ptr<TcpEnd> tcp);
    ~TerminalPeer();
    TerminalPeer(const TerminalPeer&) = delete;
    TerminalPeer& operator=(const TerminalPeer&) = delete;

    const std::string& path() const { return pty_.slavePath(); }
    TcpEnd* tcp() const { return tcp_.get(); }
    bool acknowledged() const { return ack_; }

    // Low-level steps.
    // Waits for one frame from the cash register; type and function ("" for any) are checked.
    // A negative wait is the peer's frame wait (see frameWait).
    TerminalPeer& expect(const std::string& type = "IX", const std::string& fct = "",
                         int timeoutMs = -1);
    // How long the high-level steps and expect wait for a frame; 5 s unless set before start.
    TerminalPeer& frameWait(int ms) {
        frameWaitMs_ = ms;
        return *this;
    }
    // A terminal stuck in a fault: answers every "IX" frame with the replies, until the line
    // has been silent for quietMs. Every frame read is recorded. After maxAnswers answers it
    // falls silent, so that a cash register that never gives up still ends the script.
    TerminalPeer& answerEvery(const std::vector<Reply>& replies, int quietMs, int maxAnswers = 100);
    // Expects nothing to arrive for ms milliseconds.
    TerminalPeer& expectSilence(int ms);
    TerminalPeer& sendFrame(const std::string& type, const std::string& data);
    // An application message in an "IX" frame, with the header of this dialogue.
    TerminalPeer& sendMessage(const std::string& fct, const std::string& dc);
    TerminalPeer& sendAck(const std::string& fct);
    TerminalPeer& sendRaw(const std::string& bytes);
    TerminalPeer& pause(int ms);
    TerminalPeer& hangUp();
    // TCP only: the connection ends with a reset.
    TerminalPeer& reset();
    TerminalPeer& call(std::function<void()> fn);

    // High-level steps: a whole operation as a well-behaved terminal plays it.
    // Receives the request fct, serves each request (waiting for the register's answer),
    // then sends the final response.
    TerminalPeer& serve(const std::string& fct, const std::vector<Request>& requests,
                        const std::string& finalDc);
    // Receives the request and acknowledges it (acknowledged dialogue only).
    TerminalPeer& receiveRequest(const std::string& fct);
    // Sends one terminal request and takes the register's answer.
    TerminalPeer& request(const Request& r);
    // Sends the final response and takes the register's acknowledgement.
    TerminalPeer& respond(const std::string& fct, const std::string& dc);

    void start();
    // Waits for the script to end; returns the failures it met ("" when none).
    std::string finish(int timeoutMs = 10000);

    // Frames the cash register sent, as read (raw bytes), in order.
    std::vector<std::string> received() const;
    // The same frames, split into type and data.
    std::vector<Frame> frames() const;

    static std::string result(const std::string& code);  // "000B" item

  private:
    void run();
    void fail(const std::string& what);
    int fd() const { return tcp_ ? tcp_->fd() : pty_.master(); }

    Pty pty_;
    std::unique_ptr<TcpEnd> tcp_;
    bool ack_;
    bool crc_;
    int frameWaitMs_ = 5000;
    std::vector<std::function<void()>> steps_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    std::string failures_;
    bool done_ = false;
};

}  // namespace peer

#endif
