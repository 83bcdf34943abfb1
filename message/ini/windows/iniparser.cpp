#include "iniparser.h"

dictionary* iniparser_load(const char* path) {
    std::unique_ptr<ini::Dictionary> loaded = ini::Load(path, true);
    if (!loaded) return nullptr;
    return new dictionary{std::move(*loaded)};
}

void iniparser_freedict(dictionary* d) {
    delete d;
}

const char* iniparser_getstring(const dictionary* d, const char* key, const char* fallback) {
    return ini::GetString(d != nullptr ? &d->entries : nullptr, key, fallback);
}

int iniparser_getint(const dictionary* d, const char* key, int fallback) {
    return ini::GetInt(d != nullptr ? &d->entries : nullptr, key, fallback);
}

void iniparser_set_error_callback(int (*callback)(const char*, ...)) {
    ini::SetErrorCallback(callback);
}
