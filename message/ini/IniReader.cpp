#include "message/ini/IniReader.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ini {

namespace {

// iniparser's line buffer: a longer line is refused.
constexpr size_t kLineSize = 1024;

int toStandardError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(stderr, format, args);
    va_end(args);
    return n;
}

ErrorCallback g_callback = toStandardError;

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Leading and trailing white space removed in place; the length left.
size_t strip(char* s) {
    char* last = s + std::strlen(s);
    char* from = s;
    while (*from != '\0' && isSpace(*from)) ++from;
    while (last > from && isSpace(*(last - 1))) --last;
    *last = '\0';
    std::memmove(s, from, static_cast<size_t>(last - from) + 1);
    return static_cast<size_t>(last - from);
}

// Lower case, at most len - 1 characters kept, as iniparser cuts it.
void lower(char* s, size_t len) {
    if (len == 0) return;
    size_t i = 0;
    while (s[i] != '\0' && i < len - 1) {
        s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
        ++i;
    }
    s[i] = '\0';
}

enum class Line { Empty, Comment, Section, Value, Error };

// One line without its end: what it is, and the section, key and value it names. The section is
// kept from the line before when a section line names none ("[]").
Line parse(const char* input, char* section, char* key, char* value) {
    std::vector<char> copy(input, input + std::strlen(input) + 1);
    char* line = copy.data();
    const size_t len = strip(line);
    if (len < 1) return Line::Empty;
    if (line[0] == '#' || line[0] == ';') return Line::Comment;
    if (line[0] == '[' && line[len - 1] == ']') {
        std::sscanf(line, "[%[^]]", section);
        strip(section);
        lower(section, len);
        return Line::Section;
    }
    // Quoted: spaces inside the quotes stay.
    if (std::sscanf(line, "%[^=] = \"%[^\"]\"", key, value) == 2 ||
        std::sscanf(line, "%[^=] = '%[^\']'", key, value) == 2) {
        strip(key);
        lower(key, len);
        return Line::Value;
    }
    if (std::sscanf(line, "%[^=] = %[^;#]", key, value) == 2) {
        strip(key);
        lower(key, len);
        strip(value);
        if (std::strcmp(value, "\"\"") == 0 || std::strcmp(value, "''") == 0) value[0] = '\0';
        return Line::Value;
    }
    // "key=", "key= ;comment", "key=#".
    if (std::sscanf(line, "%[^=] = %[;#]", key, value) == 2 ||
        std::sscanf(line, "%[^=] %[=]", key, value) == 2) {
        strip(key);
        lower(key, len);
        value[0] = '\0';
        return Line::Value;
    }
    return Line::Error;
}

}  // namespace

const char* Dictionary::get(const std::string& key, const char* fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    return it->second ? it->second->c_str() : nullptr;
}

void Dictionary::set(const std::string& key, std::optional<std::string> value) {
    entries_[key] = std::move(value);
}

void SetErrorCallback(ErrorCallback callback) {
    g_callback = callback != nullptr ? callback : toStandardError;
}

std::unique_ptr<Dictionary> Load(const char* path, bool skipMark) {
    // Binary: the bytes as on Linux, carriage returns included (they are white space), and no
    // end of file at a Ctrl-Z.
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        g_callback("iniparser: cannot open %s\n", path);
        return nullptr;
    }
    if (skipMark) {
        char head[3] = {};
        if (std::fread(head, 1, 3, in) != 3 || std::memcmp(head, "\xEF\xBB\xBF", 3) != 0)
            std::rewind(in);
    }
    auto dict = std::make_unique<Dictionary>();
    std::vector<char> lineBuffer(kLineSize + 1, '\0'), sectionBuffer(kLineSize + 1, '\0'),
        keyBuffer(kLineSize + 1, '\0'), valueBuffer(kLineSize + 1, '\0');
    char* line = lineBuffer.data();
    char* section = sectionBuffer.data();
    char* key = keyBuffer.data();
    char* value = valueBuffer.data();
    int last = 0, lineNumber = 0, errors = 0;
    while (std::fgets(line + last, static_cast<int>(kLineSize) - last, in) != nullptr) {
        ++lineNumber;
        int len = static_cast<int>(std::strlen(line)) - 1;
        // A line of its end alone, or of one character at the end of the file, is skipped.
        if (len <= 0) continue;
        if (line[len] != '\n' && !std::feof(in)) {
            g_callback("iniparser: input line too long in %s (%d)\n", path, lineNumber);
            std::fclose(in);
            return nullptr;
        }
        while (len >= 0 && (line[len] == '\n' || isSpace(line[len]))) {
            line[len] = '\0';
            --len;
        }
        if (len < 0) len = 0;
        // A backslash at the end continues the line on the next one, in its place.
        if (line[len] == '\\') {
            last = len;
            continue;
        }
        last = 0;
        switch (parse(line, section, key, value)) {
            case Line::Section:
                dict->set(section, std::nullopt);
                break;
            case Line::Value:
                dict->set(std::string(section) + ":" + key, std::string(value));
                break;
            case Line::Error:
                g_callback("iniparser: syntax error in %s (%d):\n-> %s\n", path, lineNumber, line);
                ++errors;
                break;
            default:
                break;
        }
        std::memset(line, 0, kLineSize);
    }
    std::fclose(in);
    if (errors > 0) return nullptr;
    return dict;
}

const char* GetString(const Dictionary* d, const char* key, const char* fallback) {
    if (d == nullptr || key == nullptr) return fallback;
    std::string lowered(key);
    if (lowered.size() > kLineSize) lowered.resize(kLineSize);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return d->get(lowered, fallback);
}

int GetInt(const Dictionary* d, const char* key, int fallback) {
    static const char kMissing[] = "";
    const char* text = GetString(d, key, kMissing);
    if (text == kMissing) return fallback;
    if (text == nullptr) return 0;
    // 64 bits, then cut to int, as strtol on 64-bit Linux and the cast after it.
    return static_cast<int>(std::strtoll(text, nullptr, 0));
}

}  // namespace ini
