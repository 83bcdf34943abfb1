/*
 * Lets one operation at a time hold the session. TryEnter refuses when it is taken, WaitAndEnter
 * blocks until it is free, and JoinOrAbort either claims it or hands an abort to the running
 * operation's gate; each successful claim must be paired with a Leave, which wakes the waiters.
 * One mutex covers the claim, its owner and name, and the gate calls made here, so they change
 * together.
 */
#include "api/OperationGuard.h"

#include <utility>

#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"

namespace VESKA_ECR_INTERFACE {

bool OperationGuard::TryEnter(const std::string& fctID, bool sendsRequest,
                              RequestGate::WrittenHook hook, void* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return false;
    running_ = true;
    owner_ = std::this_thread::get_id();
    function_ = fctID;
    // Under the claim's lock: whoever finds the session claimed also finds the request pending.
    if (sendsRequest) gate_.Begin(hook, context);
    return true;
}

// The running callback is called with the mutex held and must not call back into this guard, which
// would lock the same mutex again.
OperationGuard::Joined OperationGuard::JoinOrAbort(
    const std::string& fctID, const std::function<void(const std::string&)>& running,
    RequestGate::Action abort, bool claimWhenFree, bool counted) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ && !claimWhenFree) return Joined::Free;
    if (!running_) {
        running_ = true;
        owner_ = std::this_thread::get_id();
        function_ = fctID;
        gate_.Begin();
        return Joined::Entered;
    }
    // Under the claim's lock: the operation cannot leave while its gate decides.
    running(function_);
    switch (gate_.WhenWritten(std::move(abort), counted)) {
        case RequestGate::Abort::Now:
            return Joined::AbortNow;
        case RequestGate::Abort::Held:
            return Joined::AbortHeld;
        case RequestGate::Abort::NoOperation:
            break;
    }
    return Joined::NoOperation;
}

void OperationGuard::WaitAndEnter(const std::string& what) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Leave wakes all waiters, but the condition is checked again under the lock, so one claims
    // the session and the rest go on waiting. A thread that already holds the claim must not call
    // this: it would wait for itself.
    ended_.wait(lock, [this] { return !running_; });
    running_ = true;
    owner_ = std::this_thread::get_id();
    function_ = what;
}

void OperationGuard::Leave() {
    std::string function;
    int dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped = gate_.End();
        // Takes the name out under the lock, so that the trace below can still use it after
        // another operation has claimed the session and set its own.
        function.swap(function_);
        running_ = false;
        owner_ = std::thread::id();
    }
    ended_.notify_all();
    if (dropped > 0)
        g_tracer->Trace(tracing::text::kApiPrefix, tracing::text::kAbortDropped, function, 255);
}

void OperationGuard::Describe(const std::string& fctID) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the thread that holds the claim can rename it; from any other thread, or with nothing
    // running, the call changes nothing.
    if (running_ && owner_ == std::this_thread::get_id()) function_ = fctID;
}

bool OperationGuard::Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool OperationGuard::RunningOnThisThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && owner_ == std::this_thread::get_id();
}

std::string OperationGuard::RunningFunction() {
    std::lock_guard<std::mutex> lock(mutex_);
    return function_;
}

}  // namespace VESKA_ECR_INTERFACE
