// The configuration reader on arbitrary files. The first byte chooses the port number, the rest
// is Config/ECREFTApi.ini. No real serial device may be opened: the port name the file leads to
// is worked out first with the same reader and mapping, the file gets a [COMPORTS] entry that
// maps it to a path that does not exist, and the finished file is read again to make sure the
// entry holds (a last line ending in backslashes continues over it). Where it does not, the
// entry goes in front instead, and a file that overrides it there too is not run. Should the
// library still reach for a device of the machine (its reader and this copy of it disagreeing),
// the open is refused and fails as one without permission. Files that choose the network mode
// are not run either: they would connect to whatever address they name.
#include <iniparser.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "message/PortNames.h"
#include "message/VeskaConsts.h"
#include "tests/support/DeviceGuard.h"
#include "tracing/CTracing.h"

using fuzzing::Check;
using VeskaConsts::Responses;

namespace {

constexpr const char* kNowhere = "/nonexistent/veska-fuzz-line";

int quiet(const char*, ...) {
    return 0;
}

// The name configureECRAPI gives its serial port for this file, as it reads it, and the device
// [COMPORTS] maps that name to ("" when none).
struct Resolved {
    std::string name;
    std::string device;
    bool network = false;
};

Resolved resolve(unsigned short portNumber) {
    iniparser_set_error_callback(quiet);
    dictionary* ini = iniparser_load("Config/ECREFTApi.ini");
    if (ini == nullptr) return {};
    std::string support = iniparser_getstring(ini, "NETWORK:Support", "RS232");
    const PortNameKey portKey = PortNameKeyFor(portNumber);
    Resolved r;
    r.network = support == "TCP";
    r.name =
        portKey.key != nullptr ? iniparser_getstring(ini, portKey.key, portKey.fallback) : support;
    const std::string comKey = "COMPORTS:" + r.name;
    r.device = iniparser_getstring(ini, comKey.c_str(), "");
    iniparser_freedict(ini);
    return r;
}

// Only names that begin with "COM" open a device; each of those must lead nowhere.
bool opensNothingReal(const Resolved& r) {
    if (r.network) return false;
    return r.name.compare(0, 3, "COM") != 0 || r.device == kNowhere;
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
    device_guard::SetRefusal(device_guard::Refusal::FailTheOpen);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned short portNumber = data[0] % 6;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The section header is written before the name is known, so that adding the entry changes
    // nothing else the reader sees.
    const std::string file = text + "\n\n[COMPORTS]\n";
    fuzzing::WriteConfig(file);
    const Resolved first = resolve(portNumber);
    if (first.network) return -1;
    const std::string name = first.name;
    if (name.compare(0, 3, "COM") == 0) {
        if (!plainName(name)) return -1;
        const std::string entry = name + " = " + kNowhere + "\n";
        fuzzing::WriteConfig(file + entry);
        if (!opensNothingReal(resolve(portNumber))) {
            fuzzing::WriteConfig("[COMPORTS]\n" + entry + text);
            if (!opensNothingReal(resolve(portNumber))) return -1;
        }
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
