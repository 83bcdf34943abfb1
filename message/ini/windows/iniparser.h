// iniparser's functions, as the library and the tools call them, over the reader of
// message/ini/IniReader.h: the Windows build has no iniparser of its own.
#ifndef VESKA_MESSAGE_INI_WINDOWS_INIPARSER_H
#define VESKA_MESSAGE_INI_WINDOWS_INIPARSER_H

#include "message/ini/IniReader.h"

struct _dictionary_ {
    ini::Dictionary entries;
};
typedef struct _dictionary_ dictionary;

// A UTF-8 byte-order mark at the start is skipped here, where on Linux the library reads the
// file from a copy without it.
dictionary* iniparser_load(const char* path);
void iniparser_freedict(dictionary* d);
const char* iniparser_getstring(const dictionary* d, const char* key, const char* fallback);
int iniparser_getint(const dictionary* d, const char* key, int fallback);
void iniparser_set_error_callback(int (*callback)(const char*, ...));

#endif
