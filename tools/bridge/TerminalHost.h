// One configured terminal: its veska::Terminal, the operation it runs, the cash register's
// answer to an input request while the terminal waits for it, and its events.
#ifndef VESKA_TOOLS_BRIDGE_TERMINALHOST_H
#define VESKA_TOOLS_BRIDGE_TERMINALHOST_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "tools/bridge/Config.h"
#include "tools/bridge/EventLog.h"
#include "tools/bridge/OperationStore.h"
#include "veska/Terminal.h"

namespace bridge {

class TerminalHost {
  public:
    TerminalHost(TerminalConfig config, const Limits& limits, OperationStore& store);
    ~TerminalHost();
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Reads the configuration; false when it could not be read (the line is then down).
    bool open(const veska::Directories& directories);
    const TerminalConfig& config() const { return config_; }
    EventLog& events() { return events_; }
    // Runs on the thread of the event, after it is kept: the server wakes its listeners.
    void onEvent(std::function<void()> notify) { notify_ = std::move(notify); }

    enum class Start { Started, Busy, LineDown };
    // Starts the operation on a thread of its own; *id is its id when it started.
    Start start(veska::Operation operation, veska::Container request, Json shown, std::string* id);
    // The abort for the operation with this id; false when it is not this terminal's
    // operation under way (*outcome then says "NotRunning").
    bool cancel(const std::string& id, std::string* outcome);
    // The cash register's answer to the input request of the operation with this id; false
    // when that operation does not wait for one.
    bool answerInput(const std::string& id, veska::Container answer);

    // name, port, state ("idle", "busy", "line_down"), the operation under way, the last one.
    Json state() const;
    // Wakes an input request waiting, so that the operation ends as the terminal decides.
    void stop();

  private:
    void emit(Json event);
    veska::Container awaitInput(const veska::Container& request);
    void finished(const std::string& id, veska::Operation operation, const veska::Result& r);

    const TerminalConfig config_;
    const std::chrono::seconds inputWait_;
    OperationStore& store_;
    EventLog events_;
    std::function<void()> notify_;

    mutable std::mutex mutex_;
    std::condition_variable inputAnswered_;
    veska::Directories directories_;
    bool opened_ = false;
    bool stopping_ = false;
    std::string current_;  // the id of the operation under way, "" when idle
    bool waitingInput_ = false;
    std::optional<veska::Container> inputAnswer_;
    bool lineFailed_ = false;  // the last operation ended on a line failure
    Json last_;                // the last operation's id, name, code and end
    // Last: its destructor waits for the operation under way, whose callbacks use the above.
    veska::Terminal terminal_;
};

}  // namespace bridge

#endif
