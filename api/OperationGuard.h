// One operation at a time on a line: every API object of a session shares its line and its
// dialogue state, so an operation claims the session before it touches either.
#ifndef VESKA_API_OPERATIONGUARD_H
#define VESKA_API_OPERATIONGUARD_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "message/RequestGate.h"

namespace VESKA_ECR_INTERFACE {

class OperationGuard {
  public:
    explicit OperationGuard(RequestGate& gate) : gate_(gate) {}
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

    // Claims the session for the operation fctID; false when another operation runs (on any
    // thread, this one included: a call from inside a callback). For an operation that sends a
    // request, an abort asked for before that request is written waits for it; hook runs on
    // this thread once it is.
    bool TryEnter(const std::string& fctID, bool sendsRequest = false,
                  RequestGate::WrittenHook hook = nullptr, void* context = nullptr);
    // What JoinOrAbort did.
    enum class Joined {
        Entered,      // nothing ran: the session is claimed for fctID, as by TryEnter
        AbortNow,     // the running operation's request is out: abort ran, before it could end
        AbortHeld,    // abort runs right after the running operation's request is written
        NoOperation,  // the running operation sends no request: abort did not run
        Free,         // no operation runs and none was claimed (claimWhenFree false)
    };
    // Claims the session as TryEnter does when it is free; otherwise gives abort to the running
    // operation, atomically with the check, so that it can never reach a later operation.
    // running is told the running operation's function first, under the same lock.
    Joined JoinOrAbort(const std::string& fctID,
                       const std::function<void(const std::string&)>& running,
                       RequestGate::Action abort, bool claimWhenFree = true, bool counted = true);
    // Waits until no operation runs, then claims the session (teardown, configuration).
    void WaitAndEnter(const std::string& what);
    void Leave();
    // Names the operation that holds the session, for the traces of refused calls.
    void Describe(const std::string& fctID);

    bool Running();
    bool RunningOnThisThread();
    // The function identifier of the operation under way ("" when none).
    std::string RunningFunction();

  private:
    RequestGate& gate_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    std::thread::id owner_;
    std::string function_;
};

}  // namespace VESKA_ECR_INTERFACE

#endif
