#include "api/OperationGuard.h"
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

// Claims the process once the operation under way (if any) has ended, tracing the wait.
void waitForLine(const char* who, const char* waitText) {
    if (!OperationGuard::TryEnter(who)) {
        g_tracer->Trace(kPrefix, waitText, OperationGuard::RunningFunction(), 255);
        OperationGuard::WaitAndEnter(who);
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
    InitAPI();
}

VESKAAPI::~VESKAAPI() {
    ClosePort();
}

void VESKAAPI::InitAPI() {
    // Configuring replaces the line that a running operation uses: wait for it to end. From
    // inside one of its callbacks that cannot be, and the object is left unconfigured.
    if (OperationGuard::RunningOnThisThread()) {
        g_tracer->Trace(kPrefix, text::kConfigureBusy, OperationGuard::RunningFunction(), 255);
        g_tracer->Trace(text::kConfigError, 255);
        apiStatus = VeskaConsts::Responses::IO_ERROR;
        return;
    }
    waitForLine("InitAPI", text::kInitApiWait);
    struct Release {
        ~Release() { OperationGuard::Leave(); }
    } release;
    if (g_postProcess->configureECRAPI(portNumber) < 0) {
        g_tracer->Trace(text::kConfigError, 255);
        apiStatus = VeskaConsts::Responses::IO_ERROR;
    } else {
        apiStatus = VeskaConsts::Responses::OK;
        const JournalSettings& j = g_postProcess->journal;
        journal::CJournal::Get().Configure(j.enabled, j.path, j.keepDays);
    }
}

// delAPI and ClosePort wait for the operation under way to end (no abort is sent: closing an
// object never changes a payment's outcome). From inside a callback of that operation the port
// is closed at once and the operation ends with "1068".
void VESKAAPI::ClosePort() {
    if (OperationGuard::RunningOnThisThread()) {
        g_postProcess->ClosePort();
        return;
    }
    waitForLine("delAPI", text::kDelApiWait);
    g_postProcess->ClosePort();
    OperationGuard::Leave();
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

// Claims the process for the caller's operation when it is free. Otherwise the operation is
// refused with "106C" and nothing of the running one is touched.
bool VESKAAPI::isBusy(std::string* DC2, std::string* DC3) {
    if (OperationGuard::TryEnter(std::string(), true)) return false;
    const std::string running = OperationGuard::RunningFunction();
    g_tracer->Trace(kPrefix, text::kBusy, running, 255);
    if (DC2 != nullptr) {
        DC2->clear();
        g_postProcess->addTagValue(DC2, VeskaConsts::SubTAGs::tag0008,
                                   VeskaConsts::ResultIDs::R106C);
    }
    if (DC3 != nullptr) DC3->clear();
    return true;
}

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
