// The configuration file as the doctor reads it: the library's keys, and the loaded dictionary.
#ifndef VESKA_TOOLS_ECR_DOCTOR_CONFIG_H
#define VESKA_TOOLS_ECR_DOCTOR_CONFIG_H

#include <iniparser.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace doctor {

constexpr const char* kConfigDir = "Config";
constexpr const char* kConfigName = "ECREFTApi.ini";
constexpr const char* kConfigPath = "Config/ECREFTApi.ini";
constexpr const char* kSample = "share/veska-api/examples/ECREFTApi.ini";
// The library keeps the connection mode and the port name in 20-character buffers.
constexpr size_t kNameBuffer = 20;

enum class Kind { Seconds, Integer, Text };

struct Key {
    const char* section;
    const char* name;
    Kind kind;
    int fallback;  // Seconds and Integer
    const char* fallbackText;
};

extern const Key kKeys[24];
extern const char* const kSections[6];

std::string lookup(const Key& k);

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

// Seconds to milliseconds as the library computes them, in 32 bits.
int32_t toMs(int seconds);

}  // namespace doctor

#endif
