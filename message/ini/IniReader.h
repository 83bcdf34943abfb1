// A reader of the configuration's INI files that reads them as Debian's iniparser 4.1 does (the
// library's reader on Linux), for the builds that have no iniparser: keys "section:name" in lower
// case, the same quotes, comments, continued lines, empty values and syntax errors, with the same
// messages. tests/config/IniReaderTest.cpp holds the two readers to the same answers.
#ifndef VESKA_MESSAGE_INI_INIREADER_H
#define VESKA_MESSAGE_INI_INIREADER_H

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ini {

// printf-like, as iniparser's error callback.
using ErrorCallback = int (*)(const char* format, ...);

class Dictionary {
  public:
    // The value of "section:name" (any case); nullopt when the key is missing. A section's own
    // key has no value: a null pointer, as iniparser gives.
    const char* get(const std::string& key, const char* fallback) const;
    void set(const std::string& key, std::optional<std::string> value);
    size_t size() const { return entries_.size(); }

  private:
    std::map<std::string, std::optional<std::string>> entries_;
};

// The file's dictionary, or nullptr when it cannot be opened, has a line too long or a syntax
// error (each told through the callback, as iniparser tells it).
// skipMark: a UTF-8 byte-order mark at the start is not part of the first line (the library
// reads such a file on Linux from a copy without it).
std::unique_ptr<Dictionary> Load(const char* path, bool skipMark = false);
// strtol of base 0, as iniparser_getint; fallback when the key is missing.
int GetInt(const Dictionary* d, const char* key, int fallback);
const char* GetString(const Dictionary* d, const char* key, const char* fallback);
// nullptr: messages go to standard error.
void SetErrorCallback(ErrorCallback callback);

}  // namespace ini

#endif
