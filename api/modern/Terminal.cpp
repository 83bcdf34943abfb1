#include "veska/Terminal.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/Host.h"
#include "api/Runner.h"
#include "api/Session.h"
#include "api/modern/ResultOf.h"
#include "journal/CJournal.h"
#include "message/CPostProcess.h"
#include "message/Operations.h"
#include "message/RequestGate.h"
#include "message/ResultCodes.h"
#include "message/VeskaConsts.h"
#include "tracing/BaseDirectory.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"

using VESKA_ECR_INTERFACE::Host;
using VESKA_ECR_INTERFACE::OperationGuard;
using VESKA_ECR_INTERFACE::Outcome;
using VESKA_ECR_INTERFACE::Session;
namespace text = tracing::text;

namespace veska {

struct Terminal::Impl {
    // The terminal's name in the trace and the journal, as the trace writes it.
    std::string name;
    // The terminal's own session: its line, its dialogue, its one operation at a time.
    std::shared_ptr<Session> session;
    Events events;
    // Operations running on threads of their own.
    std::mutex asyncMutex;
    std::condition_variable asyncDone;
    int asyncRunning = 0;
    // For cancel(): the operation under way, and the asynchronous ones started whose thread
    // has not yet claimed the session, for which a cancel waits.
    std::mutex cancelMutex;
    Operation operation = Operation::Abort;
    int starting = 0;
    bool cancelAtStart = false;
    // A cancel held for the request of the operation under way, not yet sent.
    bool cancelHeld = false;
};

namespace {

constexpr const char* kPrefix = text::kApiPrefix;

Container read(const std::string& dc) {
    Container c;
    Container::tryParse(dc, &c);
    return c;
}

void abortSent(const std::function<void(Operation)>& event, Operation operation) {
    if (!event) return;
    try {
        event(operation);
    } catch (...) {
        g_tracer->Trace(kPrefix, text::kCancelException, 255);
    }
}

// What one cancel's abort send found, written under the session's claim.
struct CancelSend {
    journal::CJournal::Entry running;
    int status = VeskaConsts::Responses::FAILURE;
};

void sendOnLine(Session& session, CancelSend& send) {
    send.running = journal::CJournal::Get().Running(session.lane());
    send.status = session.line().SendAbort(std::string());
}

// After the abort went out (or could not): the journal's row, and the host's event.
CancelOutcome afterSend(Terminal::Impl& impl, Session& session, const CancelSend& send,
                        Operation operation) {
    std::string answer;
    if (send.status != VeskaConsts::Responses::OK)
        session.line().addTagValue(&answer, VeskaConsts::SubTAGs::tag0008,
                                   VeskaConsts::ResultIDs::R1068);
    journal::CJournal::Get().AbortSent(session.lane(), send.running, std::string(), answer);
    if (send.status != VeskaConsts::Responses::OK) {
        g_tracer->Trace(kPrefix, text::kCancelNotSent, toString(operation), 255);
        return CancelOutcome::LineDown;
    }
    abortSent(impl.events.abortSent, operation);
    return CancelOutcome::Sent;
}

// One cancel's abort: sent at once by the thread that asked for it, under the session's claim,
// or later, on the operation's thread once its request is out, where it finishes itself.
struct CancelCall {
    CancelCall(Terminal::Impl& i, Session& s, Operation o) : impl(i), session(s), operation(o) {}
    Terminal::Impl& impl;
    Session& session;
    Operation operation;
    CancelSend send;
    // The thread in the middle of asking for it: the send then runs there, at once.
    std::atomic<std::thread::id> asking{std::this_thread::get_id()};
};

RequestGate::Action cancelAction(const std::shared_ptr<CancelCall>& call) {
    return [call] {
        const bool now = call->asking.load() == std::this_thread::get_id();
        if (!now) {
            std::lock_guard<std::mutex> lock(call->impl.cancelMutex);
            call->impl.cancelHeld = false;
        }
        g_tracer->Trace(kPrefix, text::kCancelRunning, toString(call->operation), 255);
        sendOnLine(call->session, call->send);
        if (!now) afterSend(call->impl, call->session, call->send, call->operation);
    };
}

// Gives the session's operation a cancel: sent at once when its request is out, held for it
// before. The caller holds the terminal's cancel lock.
OperationGuard::Joined giveCancel(const std::shared_ptr<CancelCall>& call) {
    const OperationGuard::Joined joined = call->session.guard().JoinOrAbort(
        std::string(), [](const std::string&) {}, cancelAction(call), false, false);
    call->asking.store(std::thread::id());
    if (joined == OperationGuard::Joined::AbortHeld) call->impl.cancelHeld = true;
    return joined;
}

// The terminal's events as the session's host, for one operation.
class TerminalHost : public Host {
  public:
    TerminalHost(Terminal::Impl& impl, Operation operation, bool started)
        : impl_(impl), operation_(operation), started_(started) {}

    void display(std::string* dc) override {
        if (impl_.events.display && dc != nullptr) impl_.events.display(read(*dc));
    }
    void print(std::string* dc) override {
        if (impl_.events.print && dc != nullptr) impl_.events.print(read(*dc));
    }
    void input(const std::string& dc, std::string* answer) override {
        if (impl_.events.input && answer != nullptr) *answer = impl_.events.input(read(dc)).raw();
    }
    void intermediate(const std::string& dc) override {
        if (impl_.events.intermediate) impl_.events.intermediate(read(dc));
    }
    void lateAnswer(const std::string& fct, const std::string& dc) override {
        const operations::Operation* row = operations::ByFunction(fct);
        if (row == nullptr || !impl_.events.lateAnswer) return;
        impl_.events.lateAnswer(static_cast<Operation>(row - operations::kOperations), read(dc));
    }
    // A cancel made after the operation was started, before its thread got here, waits for
    // the request from now on.
    void claimed() override {
        std::lock_guard<std::mutex> lock(impl_.cancelMutex);
        impl_.operation = operation_;
        impl_.cancelHeld = false;
        if (!started_) return;
        claimedStart_ = true;
        --impl_.starting;
        if (!impl_.cancelAtStart) return;
        impl_.cancelAtStart = false;
        giveCancel(std::make_shared<CancelCall>(impl_, *impl_.session, operation_));
    }

    // The run is over: a started operation refused before its claim leaves the count, and a
    // cancel that waited for a request never sent is dropped.
    void ended() {
        bool dropped = false;
        {
            std::lock_guard<std::mutex> lock(impl_.cancelMutex);
            if (started_ && !claimedStart_) {
                --impl_.starting;
                if (impl_.starting == 0 && impl_.cancelAtStart) {
                    impl_.cancelAtStart = false;
                    dropped = true;
                }
            }
            if (impl_.cancelHeld) {
                impl_.cancelHeld = false;
                dropped = true;
            }
        }
        if (dropped) g_tracer->Trace(kPrefix, text::kCancelDropped, toString(operation_), 255);
    }

  private:
    Terminal::Impl& impl_;
    Operation operation_;
    bool started_;
    bool claimedStart_ = false;
};

// veska::Operation lists the operations in the order of the library's table.
#define VESKA_SAME_PLACE(member, outputs, wait, pre, onInterface, money)                       \
    static_assert(                                                                             \
        static_cast<size_t>(Operation::member) == static_cast<size_t>(operations::Id::member), \
        "veska::Operation::" #member " is not at its table place");
VESKA_OPERATIONS(VESKA_SAME_PLACE)
#undef VESKA_SAME_PLACE

const operations::Operation* rowOf(Operation operation) {
    const auto index = static_cast<size_t>(operation);
    return index < operations::kCount ? &operations::kOperations[index] : nullptr;
}

Result runOn(Terminal::Impl& impl, Operation operation, std::string_view rawRequest, bool started) {
    const bool abortRequest = operation == Operation::Abort;
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(impl.cancelMutex);
        session = impl.session;
    }
    const operations::Operation* row = rowOf(operation);
    TerminalHost host(impl, operation, started);
    if (session == nullptr || row == nullptr) {
        host.ended();
        return detail::ResultOf::From(
            Outcome::Library(VeskaConsts::ResultIDs::R1068, Outcome::Source::LineFailure));
    }
    Outcome outcome =
        VESKA_ECR_INTERFACE::RunOperation(*session, *row, std::string(rawRequest), host);
    host.ended();
    // SignOff returns no result item; the response's own code stands for it.
    Result result = detail::ResultOf::From(outcome, operation == Operation::SignOff);
    if (abortRequest && result.source() == Source::AbortSent)
        abortSent(impl.events.abortSent, Operation::Abort);
    return result;
}

}  // namespace

const char* toString(CancelOutcome outcome) noexcept {
    switch (outcome) {
        case CancelOutcome::Sent:
            return "Sent";
        case CancelOutcome::NotRunning:
            return "NotRunning";
        case CancelOutcome::LineDown:
            return "LineDown";
        case CancelOutcome::Pending:
            return "Pending";
    }
    return "";
}

const char* toString(Operation operation) noexcept {
    const operations::Operation* row = rowOf(operation);
    return row != nullptr ? row->name : "";
}

Terminal::Terminal() : impl_(new Impl) {}

Terminal::~Terminal() {
    std::unique_lock<std::mutex> lock(impl_->asyncMutex);
    impl_->asyncDone.wait(lock, [this] { return impl_->asyncRunning == 0; });
    lock.unlock();
    close();
}

void Terminal::runAsync(Operation operation, Container request, std::function<void(Result)> done) {
    {
        std::lock_guard<std::mutex> lock(impl_->asyncMutex);
        ++impl_->asyncRunning;
    }
    {
        // From here on a cancel waits for this operation's request.
        std::lock_guard<std::mutex> lock(impl_->cancelMutex);
        ++impl_->starting;
        impl_->operation = operation;
    }
    try {
        std::thread([this, operation, request = std::move(request), done = std::move(done)] {
            Result r = runOn(*impl_, operation, std::string_view(request.raw()), true);
            if (done) {
                try {
                    done(std::move(r));
                } catch (...) {
                    g_tracer->Trace(kPrefix, text::kAsyncException, 255);
                }
            }
            std::lock_guard<std::mutex> lock(impl_->asyncMutex);
            --impl_->asyncRunning;
            impl_->asyncDone.notify_all();
        }).detach();
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(impl_->cancelMutex);
            --impl_->starting;
        }
        std::lock_guard<std::mutex> lock(impl_->asyncMutex);
        --impl_->asyncRunning;
        throw;
    }
}

std::future<Result> Terminal::runAsync(Operation operation, Container request) {
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    runAsync(operation, std::move(request),
             [promise](Result r) { promise->set_value(std::move(r)); });
    return future;
}

bool Terminal::open(int port) {
    return open(port, std::string());
}

namespace {

// A relative directory is the one meant now, whatever the host's current directory later.
std::string absolute(const std::string& directory) {
    if (directory.empty() || directory[0] == '/') return directory;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + directory : directory;
}

std::string environment(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

Directories Directories::fromEnvironment() {
    Directories d;
    d.working = environment("VESKA_WORKING_DIR");
    d.config = environment("VESKA_CONFIG_DIR");
    d.log = environment("VESKA_LOG_DIR");
    d.journal = environment("VESKA_JOURNAL_DIR");
    return d;
}

bool Terminal::open(int port, const std::string& workingDirectory) {
    Directories directories;
    directories.working = workingDirectory;
    return open(port, directories);
}

bool Terminal::open(int port, const Directories& directories) {
    close();
    tracing::SetBaseDirectory(absolute(directories.working));
    tracing::SetFolders(
        {absolute(directories.config), absolute(directories.log), absolute(directories.journal)});
    std::shared_ptr<Session> session = Session::Create();
    session->setName(impl_->name);
    tracing::TerminalScope named(impl_->name);
    const bool configured = session->configure(static_cast<unsigned short>(port));
    std::lock_guard<std::mutex> lock(impl_->cancelMutex);
    impl_->session = std::move(session);
    return configured;
}

void Terminal::setName(const std::string& name) {
    std::lock_guard<std::mutex> lock(impl_->cancelMutex);
    impl_->name = tracing::TerminalName(name);
    if (impl_->session != nullptr) impl_->session->setName(impl_->name);
}

std::string Terminal::name() const {
    std::lock_guard<std::mutex> lock(impl_->cancelMutex);
    return impl_->name;
}

bool Terminal::isOpen() const noexcept {
    return impl_->session != nullptr;
}

void Terminal::close() {
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(impl_->cancelMutex);
        session.swap(impl_->session);
    }
    if (session == nullptr) return;
    // As delAPI: the operation under way ends first; no abort is sent.
    session->guard().WaitAndEnter("delAPI");
    session->guard().Leave();
}

Events& Terminal::events() noexcept {
    return impl_->events;
}

Result Terminal::run(Operation operation, const Container& request) {
    return runOn(*impl_, operation, std::string_view(request.raw()), false);
}

Result Terminal::run(Operation operation, std::string_view rawRequest) {
    return runOn(*impl_, operation, rawRequest, false);
}

CancelOutcome Terminal::cancel() {
    std::unique_lock<std::mutex> lock(impl_->cancelMutex);
    tracing::TerminalScope named(impl_->name);
    std::shared_ptr<Session> session = impl_->session;
    if (session == nullptr) {
        lock.unlock();
        g_tracer->Trace(kPrefix, text::kCancelNotRunning, 255);
        return CancelOutcome::NotRunning;
    }
    const Operation operation = impl_->operation;
    if (impl_->cancelHeld || impl_->cancelAtStart) {
        // One abort waits for the request already.
        lock.unlock();
        g_tracer->Trace(kPrefix, text::kCancelHeld, toString(operation), 255);
        return CancelOutcome::Pending;
    }
    auto call = std::make_shared<CancelCall>(*impl_, *session, operation);
    switch (giveCancel(call)) {
        case OperationGuard::Joined::AbortNow:
            lock.unlock();
            return afterSend(*impl_, *session, call->send, operation);
        case OperationGuard::Joined::AbortHeld:
            lock.unlock();
            g_tracer->Trace(kPrefix, text::kCancelHeld, toString(operation), 255);
            return CancelOutcome::Pending;
        default:
            break;
    }
    if (impl_->starting > 0) {
        // Started, its thread not yet there: the cancel waits for its request.
        impl_->cancelAtStart = true;
        lock.unlock();
        g_tracer->Trace(kPrefix, text::kCancelHeld, toString(operation), 255);
        return CancelOutcome::Pending;
    }
    lock.unlock();
    g_tracer->Trace(kPrefix, text::kCancelNotRunning, 255);
    return CancelOutcome::NotRunning;
}

namespace {

// The host's sink, in a type of this file's own: a shared pointer to a standard type alone would
// add its instantiation to the library's exports.
struct HeldSink {
    LogSink sink;
};
std::mutex g_logSinkMutex;
std::shared_ptr<const HeldSink> g_logSink;

// Called with no lock held: the sink may wait for a thread that traces or cancels meanwhile.
void toLogSink(void*, short level, std::string_view text) {
    std::shared_ptr<const HeldSink> held;
    {
        std::lock_guard<std::mutex> lock(g_logSinkMutex);
        held = g_logSink;
    }
    if (held == nullptr || !held->sink) return;
    try {
        held->sink(level, text);
    } catch (...) {
        // A lost trace line is never an error, in the file or here.
    }
}

}  // namespace

void setLogSink(LogSink sink) {
    const bool set = static_cast<bool>(sink);
    {
        std::lock_guard<std::mutex> lock(g_logSinkMutex);
        g_logSink = set ? std::make_shared<const HeldSink>(HeldSink{std::move(sink)}) : nullptr;
    }
    SetTraceSink(set ? toLogSink : nullptr, nullptr);
}

}  // namespace veska
