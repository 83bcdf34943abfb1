// The terminal's side of the dialogue: takes the register's requests one by one and plays each
// as its scenario says (or as the default terminal would), acknowledging in the acknowledged
// dialogue, serving the register's answers, and injecting the faults the scenario asks for.
#ifndef VESKA_TOOLS_SIM_TERMINAL_H
#define VESKA_TOOLS_SIM_TERMINAL_H

#include <deque>
#include <string>
#include <vector>

#include "tools/peer/FrameIO.h"
#include "tools/sim/Channel.h"
#include "tools/sim/DefaultTerminal.h"
#include "tools/sim/Scenario.h"

namespace sim {

// An application message: header, function, container.
struct Message {
    std::string header;
    std::string fct;
    std::string dc;
    // false for data shorter than a header and a function.
    bool Split(const std::string& data);
};

class Terminal {
  public:
    Terminal(Channel& channel, const Scenario& scenario, bool acknowledged);

    enum class End { Count, Stopped, Closed, Gone };
    // Serves operations until count of them are done (0: no limit), the simulator is stopped,
    // or the line is closed or gone.
    End run(int count);

    int operations() const { return operations_; }
    // What the register did that the scenario did not expect (answers to input requests,
    // frames of the low-level form).
    int failures() const { return failures_; }

  private:
    enum class Ack { Acked, Refused, Missing };

    void operate(const peer::Frame& request, const Message& m);
    void playSteps(const std::vector<Step>& steps, const Message& request);
    void playFrames(const std::vector<FrameStep>& frames, const peer::Frame& request);

    bool next(peer::Frame& f, int timeoutMs);
    bool refuse(Message& m);
    bool take(Message m);
    bool awaitCopy(Message& m);
    // Waits up to waitMs for the register's abort request and acknowledges it; false when none
    // came (a frame of something else is left for the next step).
    bool awaitAbort(int waitMs);
    Ack sendMessage(const std::string& fct, const std::string& dc);
    bool exchange(const std::string& fct, const std::string& dc, Message& answer);
    bool isNewRequest(const Message& m) const;
    void checkDialogue(const Message& m);
    void failure(int line, const std::string& what);

    Channel& ch_;
    FrameLog& log_;
    const Scenario& scenario_;
    bool ack_;
    DefaultTerminal default_;
    std::deque<peer::Frame> inbox_;
    Message last_;  // the register's last message taken
    int nkLeft_ = 0;
    int otLeft_ = 0;
    bool over_ = false;
    End end_ = End::Stopped;
    int operations_ = 0;
    int failures_ = 0;
    bool warnedDialogue_ = false;
};

}  // namespace sim

#endif
