#include "api/Session.h"

#include <map>
#include <mutex>
#include <utility>

#include "message/CPostProcess.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"

namespace VESKA_ECR_INTERFACE {

namespace {

std::mutex g_mutex;
bool g_firstLineTaken = false;
// Never destroyed, as g_postProcess: an object the host never deleted keeps its line open
// until the process ends, and nothing of it runs among the exit's destructors.
auto& g_byPort = *new std::map<unsigned short, std::weak_ptr<Session>>;
auto& g_byObject = *new std::map<const VESKAAPI*, std::shared_ptr<Session>>;

}  // namespace

Session::Session(CPostProcess* line, bool first)
    : line_(line), first_(first), guard_(line->requestGate) {}

Session::~Session() {
    if (first_) {
        // The first line stays for the next session, closed, its port's name still readable.
        line_->ClosePort();
        std::lock_guard<std::mutex> lock(g_mutex);
        g_firstLineTaken = false;
    } else {
        delete line_;
    }
}

bool Session::configure(unsigned short port) {
    if (!guard_.TryEnter("InitAPI")) {
        g_tracer->Trace(tracing::text::kApiPrefix, tracing::text::kInitApiWait,
                        guard_.RunningFunction(), 255);
        guard_.WaitAndEnter("InitAPI");
    }
    struct Release {
        OperationGuard& guard;
        ~Release() { guard.Leave(); }
    } release{guard_};
    if (line_->configureECRAPI(port) < 0) {
        g_tracer->Trace(tracing::text::kConfigError, 255);
        return false;
    }
    const JournalSettings& j = line_->journal;
    journal::CJournal::Get().Configure(j.enabled, j.path, j.keepDays, j.keepEntries);
    return true;
}

std::shared_ptr<Session> Session::Create() {
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        first = !g_firstLineTaken;
        g_firstLineTaken = true;
    }
    return std::shared_ptr<Session>(new Session(first ? g_postProcess : new CPostProcess(), first));
}

std::shared_ptr<Session> Session::ForPort(unsigned short port) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_byPort.find(port);
        if (it != g_byPort.end()) {
            if (std::shared_ptr<Session> live = it->second.lock()) return live;
        }
    }
    std::shared_ptr<Session> made = Create();
    std::lock_guard<std::mutex> lock(g_mutex);
    // Another thread may have made one for the port meanwhile: the first one made stays.
    std::weak_ptr<Session>& slot = g_byPort[port];
    if (std::shared_ptr<Session> live = slot.lock()) return live;
    slot = made;
    return made;
}

std::shared_ptr<Session> Session::Of(const VESKAAPI* api) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_byObject.find(api);
    return it != g_byObject.end() ? it->second : nullptr;
}

void Session::Attach(const VESKAAPI* api, std::shared_ptr<Session> session) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_byObject[api] = std::move(session);
}

std::shared_ptr<Session> Session::Detach(const VESKAAPI* api) {
    std::shared_ptr<Session> session;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_byObject.find(api);
    if (it == g_byObject.end()) return session;
    session = std::move(it->second);
    g_byObject.erase(it);
    return session;
}

}  // namespace VESKA_ECR_INTERFACE
