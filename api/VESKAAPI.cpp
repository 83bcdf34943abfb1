#include <memory>

#include "api/OperationGuard.h"
#include "api/Session.h"
#include "journal/CJournal.h"
#include "message/CPostProcess.h"
#include "message/ResultCodes.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"
#include "veska_api.h"

namespace text = tracing::text;

namespace VESKA_ECR_INTERFACE {

namespace {

constexpr const char* kPrefix = text::kApiPrefix;

// Claims the session once the operation under way (if any) has ended, tracing the wait.
void waitForLine(OperationGuard& guard, const char* who, const char* waitText) {
    if (!guard.TryEnter(who)) {
        g_tracer->Trace(kPrefix, waitText, guard.RunningFunction(), 255);
        guard.WaitAndEnter(who);
    }
}

}  // namespace

VESKAAPI::VESKAAPI() : VESKAAPI(1) {}

VESKAAPI::VESKAAPI(int port)
    : portNumber(static_cast<unsigned short>(port)),
      apiStatus(0),
      displayFunction(nullptr),
      printFunction(nullptr),
      ecrInputFunction(nullptr) {
    // Objects made for one port share its session; another port is another line.
    Session::Attach(this, Session::ForPort(portNumber));
    InitAPI();
}

// Waits for the operation under way on the object's line, then lets the line go: the session
// closes it once no other object uses it.
VESKAAPI::~VESKAAPI() {
    std::shared_ptr<Session> session = Session::Of(this);
    if (session == nullptr) return;
    OperationGuard& guard = session->guard();
    if (guard.RunningOnThisThread()) {
        // From inside a callback of this line's operation, which holds the session: the line
        // closes at once when no other object uses it, and the operation ends with "1068".
        Session::Detach(this);
        if (session.use_count() <= 2) session->line().ClosePort();
        return;
    }
    waitForLine(guard, "delAPI", text::kDelApiWait);
    Session::Detach(this);
    guard.Leave();
}

void VESKAAPI::InitAPI() {
    std::shared_ptr<Session> session = Session::Of(this);
    if (session == nullptr) {
        apiStatus = VeskaConsts::Responses::IO_ERROR;
        return;
    }
    OperationGuard& guard = session->guard();
    // Configuring replaces the line that a running operation uses: wait for it to end. From
    // inside one of its callbacks that cannot be, and the object is left unconfigured.
    if (guard.RunningOnThisThread()) {
        g_tracer->Trace(kPrefix, text::kConfigureBusy, guard.RunningFunction(), 255);
        g_tracer->Trace(text::kConfigError, 255);
        apiStatus = VeskaConsts::Responses::IO_ERROR;
        return;
    }
    apiStatus = session->configure(portNumber) ? VeskaConsts::Responses::OK
                                               : VeskaConsts::Responses::IO_ERROR;
}

// ClosePort waits for the operation under way on the line to end (no abort is sent: closing an
// object never changes a payment's outcome), then closes the line. From inside a callback of
// that operation the port is closed at once and the operation ends with "1068".
void VESKAAPI::ClosePort() {
    std::shared_ptr<Session> session = Session::Of(this);
    if (session == nullptr) return;
    OperationGuard& guard = session->guard();
    if (guard.RunningOnThisThread()) {
        session->line().ClosePort();
        return;
    }
    waitForLine(guard, "delAPI", text::kDelApiWait);
    session->line().ClosePort();
    guard.Leave();
}

void VESKAAPI::setPrintFunction(PrintFunction fn) {
    printFunction = fn;
}
void VESKAAPI::setDisplayFunction(DisplayFunction fn) {
    displayFunction = fn;
}
void VESKAAPI::setECRInputFunction(ECRInputFunction fn) {
    ecrInputFunction = fn;
}
int VESKAAPI::getAPIStatus() {
    return apiStatus;
}

// Claims the object's line for the caller's operation when it is free. Otherwise the
// operation is refused with "106C" and nothing of the running one is touched.
bool VESKAAPI::isBusy(std::string* DC2, std::string* DC3) {
    std::shared_ptr<Session> session = Session::Of(this);
    if (session == nullptr) return true;
    OperationGuard& guard = session->guard();
    if (guard.TryEnter(std::string(), true)) return false;
    g_tracer->Trace(kPrefix, text::kBusy, guard.RunningFunction(), 255);
    if (DC2 != nullptr) {
        DC2->clear();
        session->line().addTagValue(DC2, VeskaConsts::SubTAGs::tag0008,
                                    VeskaConsts::ResultIDs::R106C);
    }
    if (DC3 != nullptr) DC3->clear();
    return true;
}

// The same run as FunctionTemplate, kept as a member of its own with its return value (always
// 0) because the class's layout and its exported symbols never change: hosts and the binary
// interface's older callers may name it.
int VESKAAPI::preService() {
    FunctionTemplate(this);
    return 0;
}

API_Interface* newAPI(int port) {
    return new VESKAAPI(port);
}

void delAPI(API_Interface* api) {
    delete api;
}

}  // namespace VESKA_ECR_INTERFACE
