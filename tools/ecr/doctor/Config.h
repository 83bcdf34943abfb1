// The configuration file as the doctor reads it: the loaded dictionary, read with the
// library's keys and defaults (message/ConfigKeys.h).
#ifndef VESKA_TOOLS_ECR_DOCTOR_CONFIG_H
#define VESKA_TOOLS_ECR_DOCTOR_CONFIG_H

#include <iniparser.h>

#include <cstddef>
#include <string>

#include "message/ConfigKeys.h"

namespace doctor {

constexpr const char* kConfigDir = "Config";
constexpr const char* kConfigName = "ECREFTApi.ini";
constexpr const char* kConfigPath = "Config/ECREFTApi.ini";
constexpr const char* kSample = "share/veska-api/examples/ECREFTApi.ini";
// The library keeps the connection mode and the port name in 20-character buffers.
constexpr size_t kNameBuffer = 20;

using Key = config::KeySpec;
using Kind = config::KeyKind;

inline std::string lookup(const Key& k) {
    return k.lookup;
}

struct Config {
    dictionary* ini = nullptr;
    ~Config() {
        if (ini != nullptr) iniparser_freedict(ini);
    }
    const char* text(const std::string& key) const {
        return iniparser_getstring(ini, key.c_str(), nullptr);
    }
    std::string text(const std::string& key, const char* fallback) const {
        return iniparser_getstring(ini, key.c_str(), fallback);
    }
    int integer(const Key& k) const { return iniparser_getint(ini, lookup(k).c_str(), k.fallback); }
};

}  // namespace doctor

#endif
