// The library's version at run time, for a host that loaded it without its header.
#include "veska_api_c.h"
#include "veska_version.h"

extern "C" {

const char* VESKA_version(void) {
    return VESKA_API_VERSION_STRING;
}

int VESKA_versionNumber(void) {
    return VESKA_API_VERSION;
}

}  // extern "C"
