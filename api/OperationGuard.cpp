#include "api/OperationGuard.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "message/RequestGate.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"

namespace VESKA_ECR_INTERFACE {

namespace {

std::mutex g_mutex;
std::condition_variable g_ended;
bool g_running = false;
std::thread::id g_owner;
std::string g_function;

}  // namespace

bool OperationGuard::TryEnter(const std::string& fctID, bool sendsRequest) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_running) return false;
    g_running = true;
    g_owner = std::this_thread::get_id();
    g_function = fctID;
    // Under the claim's lock: whoever finds the process claimed also finds the request pending.
    if (sendsRequest) RequestGate::Begin();
    return true;
}

void OperationGuard::WaitAndEnter(const std::string& what) {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_ended.wait(lock, [] { return !g_running; });
    g_running = true;
    g_owner = std::this_thread::get_id();
    g_function = what;
}

void OperationGuard::Leave() {
    std::string function;
    int dropped = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        dropped = RequestGate::End();
        function.swap(g_function);
        g_running = false;
        g_owner = std::thread::id();
    }
    g_ended.notify_all();
    if (dropped > 0)
        g_tracer->Trace(tracing::text::kApiPrefix, tracing::text::kAbortDropped, function, 255);
}

void OperationGuard::Describe(const std::string& fctID) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_running && g_owner == std::this_thread::get_id()) g_function = fctID;
}

bool OperationGuard::Running() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_running;
}

bool OperationGuard::RunningOnThisThread() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_running && g_owner == std::this_thread::get_id();
}

std::string OperationGuard::RunningFunction() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_function;
}

}  // namespace VESKA_ECR_INTERFACE
