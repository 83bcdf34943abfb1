// One operation at a time in the process: every API object shares one line and one dialogue
// state, so an operation claims the process before it touches either.
#ifndef VESKA_API_OPERATIONGUARD_H
#define VESKA_API_OPERATIONGUARD_H

#include <string>

namespace VESKA_ECR_INTERFACE {

class OperationGuard {
  public:
    // Claims the process for the operation fctID; false when another operation runs (on any
    // thread, this one included: a call from inside a callback). For an operation that sends a
    // request, an abort asked for before that request is written waits for it.
    static bool TryEnter(const std::string& fctID, bool sendsRequest = false);
    // Waits until no operation runs, then claims the process (teardown, configuration).
    static void WaitAndEnter(const std::string& what);
    static void Leave();
    // Names the operation that holds the process, for the traces of refused calls.
    static void Describe(const std::string& fctID);

    static bool Running();
    static bool RunningOnThisThread();
    // The function identifier of the operation under way ("" when none).
    static std::string RunningFunction();
};

}  // namespace VESKA_ECR_INTERFACE

#endif
