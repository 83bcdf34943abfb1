#include "veska/Terminal.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "api/OperationCalls.h"
#include "api/modern/RunnerHooks.h"
#include "journal/CJournal.h"
#include "message/CPostProcess.h"
#include "message/RequestGate.h"
#include "message/ResultCodes.h"
#include "message/VeskaConsts.h"
#include "tracing/BaseDirectory.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"
#include "veska_api.h"

using VESKA_ECR_INTERFACE::VESKAAPI;
namespace text = tracing::text;

namespace veska {

namespace detail {

namespace {
std::atomic<IntermediateHook> g_intermediateHook{nullptr};
std::atomic<LateAnswerHook> g_lateAnswerHook{nullptr};
}  // namespace

void SetIntermediateHook(IntermediateHook hook) {
    g_intermediateHook.store(hook);
}

IntermediateHook GetIntermediateHook() {
    return g_intermediateHook.load();
}

void SetLateAnswerHook(LateAnswerHook hook) {
    g_lateAnswerHook.store(hook);
}

LateAnswerHook GetLateAnswerHook() {
    return g_lateAnswerHook.load();
}

}  // namespace detail

struct Terminal::Impl {
    VESKAAPI* api = nullptr;
    Events events;
    // Operations running on threads of their own.
    std::mutex asyncMutex;
    std::condition_variable asyncDone;
    int asyncRunning = 0;
    // The operation of this Terminal under way, for cancel(); held while an abort is sent so
    // that the operation cannot end in between.
    std::mutex cancelMutex;
    bool running = false;
    Operation operation = Operation::Abort;
    // Its request is on the line; until then a cancel is held, and sent once it is.
    bool requestWritten = false;
    bool cancelHeld = false;
};

namespace {

constexpr const char* kBusyItem = "00080004106C";
constexpr const char* kPrefix = text::kApiPrefix;

// The library has one line and one dialogue for the whole process.
std::mutex g_operationMutex;

// The binary callbacks carry no user data; they run on the operation's thread, which is the
// one that set this.
thread_local Terminal::Impl* t_current = nullptr;

class CurrentTerminal {
  public:
    explicit CurrentTerminal(Terminal::Impl* impl) : previous_(t_current) { t_current = impl; }
    ~CurrentTerminal() { t_current = previous_; }
    CurrentTerminal(const CurrentTerminal&) = delete;
    CurrentTerminal& operator=(const CurrentTerminal&) = delete;

  private:
    Terminal::Impl* previous_;
};

Container read(const std::string& dc) {
    Container c;
    Container::tryParse(dc, &c);
    return c;
}

// Marks this Terminal's operation as under way for cancel().
class Running {
  public:
    Running(Terminal::Impl& impl, Operation operation) : impl_(impl) {
        std::lock_guard<std::mutex> lock(impl_.cancelMutex);
        impl_.running = true;
        impl_.operation = operation;
        impl_.requestWritten = false;
        impl_.cancelHeld = false;
    }
    ~Running() {
        std::unique_lock<std::mutex> lock(impl_.cancelMutex);
        impl_.running = false;
        const bool dropped = impl_.cancelHeld;
        impl_.cancelHeld = false;
        lock.unlock();
        if (dropped) g_tracer->Trace(kPrefix, text::kCancelDropped, toString(impl_.operation), 255);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

  private:
    Terminal::Impl& impl_;
};

void abortSent(const std::function<void(Operation)>& event, Operation operation) {
    if (!event) return;
    try {
        event(operation);
    } catch (...) {
        g_tracer->Trace(kPrefix, text::kCancelException, 255);
    }
}

// Writes the abort for the operation under way, with the lock on its mark held so that it
// cannot end in between; the lock is released before the host hears of it.
CancelOutcome sendCancel(Terminal::Impl& impl, std::unique_lock<std::mutex>& lock) {
    const Operation operation = impl.operation;
    // The operation may end once the lock is released, and the host may then change events.
    const std::function<void(Operation)> event = impl.events.abortSent;
    g_tracer->Trace(kPrefix, text::kCancelRunning, toString(operation), 255);
    // Straight to the line: the running operation holds the process, and it reads the
    // terminal's answer itself.
    const journal::CJournal::Entry running = journal::CJournal::Get().Running();
    const int status = g_postProcess->SendAbort(std::string());
    lock.unlock();
    std::string answer;
    if (status != VeskaConsts::Responses::OK)
        g_postProcess->addTagValue(&answer, VeskaConsts::SubTAGs::tag0008,
                                   VeskaConsts::ResultIDs::R1068);
    journal::CJournal::Get().AbortSent(running, std::string(), answer);
    if (status != VeskaConsts::Responses::OK) {
        g_tracer->Trace(kPrefix, text::kCancelNotSent, toString(operation), 255);
        return CancelOutcome::LineDown;
    }
    abortSent(event, operation);
    return CancelOutcome::Sent;
}

// On the operation's thread, right after its request went out.
void onRequestWritten() {
    Terminal::Impl* impl = t_current;
    if (impl == nullptr) return;
    std::unique_lock<std::mutex> lock(impl->cancelMutex);
    if (!impl->running) return;
    impl->requestWritten = true;
    if (!impl->cancelHeld) return;
    impl->cancelHeld = false;
    sendCancel(*impl, lock);
}

int onDisplay(std::string* dc) {
    if (t_current != nullptr && t_current->events.display && dc != nullptr)
        t_current->events.display(read(*dc));
    return 0;
}

int onPrint(std::string* dc) {
    if (t_current != nullptr && t_current->events.print && dc != nullptr)
        t_current->events.print(read(*dc));
    return 0;
}

int onInput(std::string dc1, std::string* answer, std::string*) {
    if (t_current != nullptr && t_current->events.input && answer != nullptr)
        *answer = t_current->events.input(read(dc1)).raw();
    return 0;
}

void onIntermediate(VESKAAPI* api, const std::string& dc) {
    if (t_current != nullptr && t_current->api == api && t_current->events.intermediate)
        t_current->events.intermediate(read(dc));
}

void onLateAnswer(const std::string& fct, const std::string& dc) {
    const operations::Operation* row = operations::ByFunction(fct);
    if (t_current == nullptr || row == nullptr || !t_current->events.lateAnswer) return;
    t_current->events.lateAnswer(static_cast<Operation>(row - operations::kOperations), read(dc));
}

// veska::Operation lists the operations in the order of the library's table.
#define VESKA_SAME_PLACE(member, outputs, wait, pre, onInterface)                              \
    static_assert(                                                                             \
        static_cast<size_t>(Operation::member) == static_cast<size_t>(operations::Id::member), \
        "veska::Operation::" #member " is not at its table place");
VESKA_OPERATIONS(VESKA_SAME_PLACE)
#undef VESKA_SAME_PLACE

const operations::Operation* rowOf(Operation operation) {
    const auto index = static_cast<size_t>(operation);
    return index < operations::kCount ? &operations::kOperations[index] : nullptr;
}

void runOn(VESKAAPI& api, Operation operation, const std::string& in, std::string* dc2,
           std::string* dc3) {
    if (const operations::Operation* row = rowOf(operation))
        operations::CallOperation(api, *row, in, dc2, dc3);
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

Terminal::Terminal() : impl_(new Impl) {
    detail::SetIntermediateHook(onIntermediate);
    detail::SetLateAnswerHook(onLateAnswer);
    RequestGate::SetWrittenHook(onRequestWritten);
}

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
    try {
        std::thread([this, operation, request = std::move(request), done = std::move(done)] {
            Result r = run(operation, request);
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
    auto* api = static_cast<VESKAAPI*>(VESKA_ECR_INTERFACE::newAPI(port));
    api->setDisplayFunction(onDisplay);
    api->setPrintFunction(onPrint);
    api->setECRInputFunction(onInput);
    impl_->api = api;
    return api->getAPIStatus() == 0;
}

bool Terminal::isOpen() const noexcept {
    return impl_->api != nullptr;
}

void Terminal::close() {
    if (impl_->api == nullptr) return;
    VESKA_ECR_INTERFACE::delAPI(impl_->api);
    impl_->api = nullptr;
}

Events& Terminal::events() noexcept {
    return impl_->events;
}

Result Terminal::run(Operation operation, const Container& request) {
    return run(operation, std::string_view(request.raw()));
}

Result Terminal::run(Operation operation, std::string_view rawRequest) {
    const bool abortRequest = operation == Operation::Abort;
    if (impl_->api == nullptr) return Result::fromOutputs("000800041068", "", abortRequest);
    std::unique_lock<std::mutex> lock(g_operationMutex, std::try_to_lock);
    if (!lock.owns_lock()) return Result::fromOutputs(kBusyItem, "", abortRequest);
    std::string dc2, dc3;
    {
        CurrentTerminal current(impl_.get());
        Running running(*impl_, operation);
        runOn(*impl_->api, operation, std::string(rawRequest), &dc2, &dc3);
    }
    if (operation == Operation::SignOff) {
        // SignOff returns no result item; the response's own code stands for it.
        Container response = read(dc3);
        const std::string code = response.value("000B");
        dc2 = code.empty() ? std::string() : Container().add("0008", code).raw();
    }
    Result result = Result::fromOutputs(dc2, dc3, abortRequest);
    if (abortRequest && result.source() == Source::AbortSent)
        abortSent(impl_->events.abortSent, Operation::Abort);
    return result;
}

CancelOutcome Terminal::cancel() {
    std::unique_lock<std::mutex> lock(impl_->cancelMutex);
    if (!impl_->running || impl_->api == nullptr) {
        lock.unlock();
        g_tracer->Trace(kPrefix, text::kCancelNotRunning, 255);
        return CancelOutcome::NotRunning;
    }
    if (!impl_->requestWritten) {
        // Written now, the abort would reach the terminal before the request it cancels.
        impl_->cancelHeld = true;
        const Operation operation = impl_->operation;
        lock.unlock();
        g_tracer->Trace(kPrefix, text::kCancelHeld, toString(operation), 255);
        return CancelOutcome::Pending;
    }
    return sendCancel(*impl_, lock);
}

namespace {

std::mutex g_logSinkMutex;
LogSink g_logSink;

void toLogSink(void*, short level, std::string_view text) {
    std::lock_guard<std::mutex> lock(g_logSinkMutex);
    if (g_logSink) {
        try {
            g_logSink(level, text);
        } catch (...) {
            // A lost trace line is never an error, in the file or here.
        }
    }
}

}  // namespace

void setLogSink(LogSink sink) {
    const bool set = static_cast<bool>(sink);
    {
        std::lock_guard<std::mutex> lock(g_logSinkMutex);
        g_logSink = std::move(sink);
    }
    SetTraceSink(set ? toLogSink : nullptr, nullptr);
}

}  // namespace veska
