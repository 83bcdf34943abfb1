#include "journal/CJournal.h"
#include "message/CPostProcess.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"
#include "veska_api.h"

namespace VESKA_ECR_INTERFACE {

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
    if (g_postProcess->configureECRAPI(portNumber) < 0) {
        g_tracer->Trace("Erreur de configuration.\nFin du programme.\n", 255);
        apiStatus = VeskaConsts::Responses::IO_ERROR;
    } else {
        apiStatus = VeskaConsts::Responses::OK;
        const JournalSettings& j = g_postProcess->journal;
        journal::CJournal::Get().Configure(j.enabled, j.path, j.keepDays);
    }
}

void VESKAAPI::ClosePort() {
    g_postProcess->ClosePort();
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

// No operation is ever refused: the host must not overlap them.
bool VESKAAPI::isBusy(std::string*, std::string*) {
    return false;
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
