/*
 * Runs one payment terminal for the bridge. start() claims the terminal by setting current_ and
 * hands the operation to veska::Terminal, whose result comes back through finished(), which stores
 * the outcome and frees the terminal. The terminal's callbacks become JSON events that emit()
 * stamps, appends to events_ and announces through notify_. An input request blocks its callback
 * in awaitInput() until answerInput(), cancel(), stop() or the timeout releases it. mutex_ guards
 * the state these threads share and is not recursive, so it must be released before emit() is
 * called.
 */
#include "tools/bridge/TerminalHost.h"

#include <utility>

namespace bridge {

namespace {

std::string valueOf(const veska::Container& c, const char* tag) {
    return Masked(c.value(tag));
}

}  // namespace

TerminalHost::TerminalHost(TerminalConfig config, const Limits& limits, OperationStore& store)
    : config_(std::move(config)),
      inputWait_(limits.inputWaitSeconds),
      store_(store),
      events_(limits.keptEvents) {
    // The hooks capture this, so the host must stay at one address for as long as terminal_ lives.
    veska::Events& e = terminal_.events();
    e.display = [this](const veska::Container& dc) {
        emit({{"type", "display"}, {"text", valueOf(dc, "0020")}, {"items", ItemsJson(dc)}});
    };
    e.print = [this](const veska::Container& dc) {
        emit({{"type", "print"}, {"text", valueOf(dc, "0021")}, {"items", ItemsJson(dc)}});
    };
    e.intermediate = [this](const veska::Container& dc) {
        emit({{"type", "intermediate"}, {"text", valueOf(dc, "0023")}, {"items", ItemsJson(dc)}});
    };
    e.input = [this](const veska::Container& dc) { return awaitInput(dc); };
    // The final answer of an earlier operation, read during a later one: it is that earlier
    // operation's, never the one under way's.
    e.lateAnswer = [this](veska::Operation operation, const veska::Container& response) {
        // Stays null when last_ is empty or names another kind of operation. emit() keeps that
        // null, since the key is present, and so does not put the running operation's id in its
        // place.
        Json earlier;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (last_.is_object() && last_.value("operation", "") == veska::toString(operation))
                earlier = last_["id"];
        }
        emit({{"type", "late_answer"},
              {"operation_id", earlier},
              {"operation", veska::toString(operation)},
              {"response", ItemsJson(response)}});
    };
    // No id is given here, so emit() fills in the operation under way.
    e.abortSent = [this](veska::Operation operation) {
        emit({{"type", "abort_sent"}, {"cancels", veska::toString(operation)}});
    };
}

TerminalHost::~TerminalHost() {
    // Must come before the members go: terminal_ is destroyed first and waits for its operation,
    // which could otherwise sit in awaitInput() for the whole of inputWait_.
    stop();
}

bool TerminalHost::open(const veska::Directories& directories) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept so that start() can try the same directories again after a failed open.
    directories_ = directories;
    opened_ = terminal_.open(config_.port, directories);
    return opened_;
}

void TerminalHost::emit(Json event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        event["terminal"] = config_.name;
        // An event from outside the operation under way must bring its own id; the others get
        // current_, which is "" when idle.
        if (!event.contains("operation_id")) event["operation_id"] = current_;
    }
    event["at"] = UtcNow();
    events_.append(std::move(event));
    if (notify_) notify_();
}

TerminalHost::Start TerminalHost::start(veska::Operation operation, veska::Container request,
                                        Json shown, std::string* id) {
    // The busy test and the setting of current_ happen under one lock, so of two simultaneous
    // calls one gets Busy.
    std::unique_lock<std::mutex> lock(mutex_);
    if (!current_.empty()) return Start::Busy;
    // The configuration may have been mended since.
    if (!opened_) opened_ = terminal_.open(config_.port, directories_);
    if (!opened_) return Start::LineDown;
    const std::string name = veska::toString(operation);
    current_ = store_.create(config_.name, name, shown);
    *id = current_;
    // A copy, because current_ may be cleared or belong to a later operation by the time the
    // callback runs.
    const std::string started = current_;
    // Released for emit(); current_ is already set, so the terminal stays claimed in the meantime.
    lock.unlock();
    emit({{"type", "started"}, {"operation", name}, {"request", shown}});
    try {
        terminal_.runAsync(
            operation, std::move(request),
            [this, started, operation](veska::Result r) { finished(started, operation, r); });
    } catch (const std::exception& e) {
        // No thread for it: the operation never ran.
        veska::Result none = veska::Result::fromOutputs("000800041068", "");
        finished(started, operation, none);
    }
    // Also returned after the catch above: the id exists by then, and its failure is told as an
    // outcome like any other.
    return Start::Started;
}

void TerminalHost::finished(const std::string& id, veska::Operation operation,
                            const veska::Result& r) {
    Json outcome = ResultJson(r);
    // Stored before current_ is cleared, so whoever sees the terminal idle can already find the
    // outcome.
    store_.end(id, outcome);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes state() say "line_down" until an operation ends otherwise. start() does not look
        // at it, so a new attempt remains possible.
        lineFailed_ = r.source() == veska::Source::LineFailure;
        last_ = {{"id", id},
                 {"operation", veska::toString(operation)},
                 {"code", r.code()},
                 {"ended", UtcNow()}};
        // Free before the outcome is told, so that a client may start the next one at once.
        if (current_ == id) current_.clear();
    }
    // The id is given explicitly because current_ has just been cleared.
    emit({{"type", "outcome"}, {"operation_id", id}, {"outcome", outcome}});
}

veska::Container TerminalHost::awaitInput(const veska::Container& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string id = current_;
    // Set before the event goes out: an answer sent in reply to it is accepted even if it arrives
    // before the wait begins.
    waitingInput_ = true;
    inputAnswer_.reset();
    const Json shown = {{"text", valueOf(request, "0022")}, {"items", ItemsJson(request)}};
    store_.update(id, [&](OperationRecord& r) {
        r.state = "input";
        r.inputRequest = shown;
    });
    lock.unlock();
    Json event = shown;
    event["type"] = "input_requested";
    emit(std::move(event));
    lock.lock();
    // The predicate tests for an answer's presence, not its content, so the empty container from
    // cancel() ends the wait too. stopping_ is never reset, so requests after stop() return at
    // once.
    inputAnswered_.wait_for(lock, inputWait_, [this] { return inputAnswer_ || stopping_; });
    // Unanswered in time, cancelled or stopping: an empty answer, and the terminal decides.
    veska::Container answer = inputAnswer_.value_or(veska::Container());
    waitingInput_ = false;
    inputAnswer_.reset();
    store_.update(id, [](OperationRecord& r) {
        r.state = "running";
        r.inputRequest = nullptr;
    });
    return answer;
}

bool TerminalHost::answerInput(const std::string& id, veska::Container answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The last test refuses a second answer while the first has not yet been picked up by
    // awaitInput().
    if (id.empty() || current_ != id || !waitingInput_ || inputAnswer_) return false;
    inputAnswer_ = std::move(answer);
    inputAnswered_.notify_all();
    return true;
}

bool TerminalHost::cancel(const std::string& id, std::string* outcome) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (id.empty() || current_ != id) {
        *outcome = veska::toString(veska::CancelOutcome::NotRunning);
        return false;
    }
    // Released so that events raised during the abort can take the lock in emit().
    lock.unlock();
    // cancel() waits for nothing: the operation ends with the terminal's answer.
    const veska::CancelOutcome result = terminal_.cancel();
    *outcome = veska::toString(result);
    lock.lock();
    if (waitingInput_ && !inputAnswer_) {
        // The terminal waits for an answer the cash register will not give now.
        inputAnswer_ = veska::Container();
        inputAnswered_.notify_all();
    }
    lock.unlock();
    store_.update(id, [&](OperationRecord& r) { r.cancel = *outcome; });
    // True means that the id matched; whether the abort took effect is in *outcome.
    return true;
}

Json TerminalHost::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Busy wins over a failed line: after a line failure, a newly started operation shows "busy",
    // not "line_down".
    const char* state = !current_.empty() ? "busy" : !opened_ || lineFailed_ ? "line_down" : "idle";
    Json j = {{"name", config_.name},
              {"port", config_.port},
              {"simulator", config_.simulator},
              {"state", state},
              {"operation_id", current_.empty() ? Json() : Json(current_)},
              {"waiting_input", waitingInput_},
              {"last_operation", last_},
              {"last_seq", events_.last()}};
    return j;
}

// Neither aborts nor waits for the operation. Calling it twice is harmless, as happens when main()
// calls it before the destructor does.
void TerminalHost::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    inputAnswered_.notify_all();
}

}  // namespace bridge
