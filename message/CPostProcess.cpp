/*
 * Forwards line operations to the port held by the frame layer, doing nothing when there is none.
 * Destruction releases the port before the frame layer that holds its pointer.
 */
#include "message/CPostProcess.h"

#include "link/CPreProcess.h"
#include "link/CRS232.h"

CPostProcess* g_postProcess = new CPostProcess();

CPostProcess::CPostProcess() : preProcess(new CPreProcess()) {}

CPostProcess::~CPostProcess() {
    ReleasePort();
    delete preProcess;
}

CRS232* CPostProcess::Port() const {
    return preProcess != nullptr ? preProcess->port : nullptr;
}

void CPostProcess::ReleasePort() {
    if (preProcess == nullptr || preProcess->port == nullptr) return;
    CRS232* old = preProcess->port;
    // Cleared before the delete, so that preProcess never holds a pointer to a destroyed port.
    preProcess->port = nullptr;
    delete old;
}

void CPostProcess::ClosePort() {
    if (CRS232* port = Port()) port->ClosePort();
}

std::string CPostProcess::PortName() const {
    CRS232* port = Port();
    return port != nullptr ? port->PortName() : std::string();
}

void CPostProcess::PurgePort() {
    if (CRS232* port = Port()) port->Purge();
}

void CPostProcess::PrepareLine() {
    if (CRS232* port = Port()) port->PrepareOperation();
}
