// A cash register and a terminal on the two ends of a pty: a workspace configured for the line,
// the scripted terminal, the API object, and the frames and trace lines a test checks.
#ifndef VESKA_TESTS_DIALOGUE_RIG_H
#define VESKA_TESTS_DIALOGUE_RIG_H

#include <memory>
#include <string>
#include <vector>

#include "tests/dialogue/ProbedLine.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

namespace dialogue {

// The payment request most tests send, and the plain approval a terminal answers it with.
inline const std::string kSale = "00040004 100";
inline const std::string kApproved = "000B00040000";

// Configured time-outs in seconds, one value per class so that a test can tell which one a
// wait used.
struct Waits {
    int ack = 1;
    int opr = 2;
    int trns = 3;
    int endDay = 4;
    int callback = 5;
    int eTopUp = 6;
};

enum class LineKind {
    Configured,  // the port the configuration opens
    Probed,      // the same pty through a ProbedLine, to see the purges
    Locked,      // the device is held by someone else: the port fails to open
};

// A frame as it must appear on the line, written out here rather than with the library's own
// builder, so that a fault shared by both ends cannot hide.
std::string Frame(const std::string& type, const std::string& data);

class Rig {
  public:
    explicit Rig(bool acknowledged, LineKind line = LineKind::Configured, Waits waits = {});
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool acknowledged() const { return ack_; }

    // For a test that bounds an operation's time by the line's waits: the journal's disk flushes
    // are no part of them (bench/ measures those). Before open().
    void withoutJournal();
    // newAPI(1) with the host callbacks registered, then the terminal script is started.
    VESKA_ECR_INTERFACE::VESKAAPI& open(bool withCallbacks = true);
    VESKA_ECR_INTERFACE::VESKAAPI& api() { return *api_; }
    // Waits shorter than whole seconds, in ms, set on the message layer after open(): every
    // response class gets responseMs.
    void setWaits(int responseMs, int ackMs);
    // The terminal's verdict: "" when its script went as written.
    std::string finish(int timeoutMs = 10000);

    // Frames the cash register wrote, as the terminal read them.
    std::vector<std::string> sent() const { return term.received(); }
    // Purges and writes seen by a Probed line ("" otherwise), and whether the run ended with a
    // purge after its last write.
    std::string lineEvents() const { return probe_ ? probe_->events() : ""; }
    bool endedWithPurge() const;

    // What the cash register sends in this dialogue.
    std::string header(int attempt = 1) const;
    std::string ix(const std::string& fct, const std::string& dc = "", int attempt = 1) const;
    std::string ak(const std::string& fct) const;
    std::string nk(const std::string& expected) const;

    testing_support::Workspace& workspace() { return ws_; }
    // The trace file as stored, and its entries without their time stamps.
    std::string trace() const { return ws_.traceText(); }
    std::vector<std::string> traceEntries() const;
    bool traced(const std::string& entry) const;
    int countTraced(const std::string& entry) const;

  private:
    bool ack_;
    LineKind kind_;
    testing_support::Workspace ws_;

  public:
    peer::TerminalPeer term;  // script it before open()

  private:
    std::unique_ptr<LineProbe> probe_;
    VESKA_ECR_INTERFACE::VESKAAPI* api_ = nullptr;
    bool started_ = false;
};

}  // namespace dialogue

#endif
