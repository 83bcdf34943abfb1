// The configuration reader on arbitrary files. The first byte chooses the port number, the rest
// is Config/ECREFTApi.ini. No real serial device may be opened: the port name the file leads to
// is worked out first with the same reader, and the file gets a [COMPORTS] entry that maps it to
// a path that does not exist.
#include <iniparser.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "message/PortNames.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"

using fuzzing::Check;
using VeskaConsts::Responses;

namespace {

constexpr const char* kNowhere = "/nonexistent/veska-fuzz-line";

int quiet(const char*, ...) {
    return 0;
}

// The name configureECRAPI gives its serial port for this file, as it reads it.
std::string portNameOf(unsigned short portNumber) {
    iniparser_set_error_callback(quiet);
    dictionary* ini = iniparser_load("Config/ECREFTApi.ini");
    if (ini == nullptr) return "";
    std::string support = iniparser_getstring(ini, "NETWORK:Support", "RS232");
    const PortNameKey portKey = PortNameKeyFor(portNumber);
    std::string name =
        portKey.key != nullptr ? iniparser_getstring(ini, portKey.key, portKey.fallback) : support;
    iniparser_freedict(ini);
    return name;
}

bool plainName(const std::string& name) {
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return !name.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::EnterWorkspace(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned short portNumber = data[0] % 6;
    // The section header is written before the name is known, so that adding the entry changes
    // nothing else the reader sees.
    const std::string file =
        std::string(reinterpret_cast<const char*>(data) + 1, size - 1) + "\n\n[COMPORTS]\n";
    fuzzing::WriteConfig(file);
    const std::string name = portNameOf(portNumber);
    if (name.compare(0, 3, "COM") == 0) {
        if (!plainName(name)) return -1;
        fuzzing::WriteConfig(file + name + " = " + kNowhere + "\n");
    }

    const int r = g_postProcess->configureECRAPI(portNumber);
    Check(r == Responses::OK || r == Responses::FAILURE || r == Responses::IO_ERROR,
          "configureECRAPI result " + std::to_string(r));
    if (r != Responses::OK) return 0;
    CRS232* port = g_postProcess->Port();
    Check(port != nullptr, "configured without a port");
    Check(port->GetStatus() <= 0, "a serial device was opened: " + port->PortName());
    Check(g_postProcess->connectionMode == Responses::RS232, "connection mode not set");
    Check(g_tracer->GetTraceMode() > 0, "trace mode not positive");
    return 0;
}
