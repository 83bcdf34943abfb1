#include "tools/ecr/Doctor.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <iniparser.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "message/ResultCodes.h"
#include "platform/BaudRates.h"
#include "tools/ecr/NetworkCheck.h"
#include "veska_api.h"
#include "veska_journal.h"

namespace {

constexpr const char* kConfigDir = "Config";
constexpr const char* kConfigName = "ECREFTApi.ini";
constexpr const char* kConfigPath = "Config/ECREFTApi.ini";
constexpr const char* kSample = "share/veska-api/examples/ECREFTApi.ini";
// The library keeps the connection mode and the port name in 20-character buffers.
constexpr size_t kNameBuffer = 20;

struct Options {
    std::string dir = ".";
    int port = 1;
    bool probe = false;
};

// What the doctor finds, printed as it goes: a heading per step, then one line per finding.
class Report {
  public:
    void heading(const std::string& title) { std::cout << "\n" << title << "\n"; }
    void ok(const std::string& what) { std::cout << "  [ok]   " << what << "\n"; }
    void info(const std::string& what) { std::cout << "         " << what << "\n"; }
    // Works, but not as written.
    void warn(const std::string& what, const std::string& mend) {
        ++warnings_;
        finding("[warn] ", what, mend);
    }
    // Stands between the host and the terminal.
    void fail(const std::string& what, const std::string& mend) {
        ++failures_;
        finding("[FAIL] ", what, mend);
    }
    int failures() const { return failures_; }
    int warnings() const { return warnings_; }

  private:
    void finding(const char* mark, const std::string& what, const std::string& mend) {
        std::cout << "  " << mark << what << "\n";
        if (!mend.empty()) std::cout << "         how to mend: " << mend << "\n";
    }
    int failures_ = 0;
    int warnings_ = 0;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string inQuotes(const std::string& s) {
    return "\"" + s + "\"";
}

std::string octalMode(mode_t mode) {
    char buf[8];
    snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

std::string userName(uid_t uid) {
    const struct passwd* pw = getpwuid(uid);
    return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
    const struct group* gr = getgrgid(gid);
    return gr != nullptr ? gr->gr_name : std::to_string(gid);
}

std::string me() {
    return userName(geteuid());
}

std::string ownership(const struct stat& st) {
    return "owner " + userName(st.st_uid) + ", group " + groupName(st.st_gid) + ", mode " +
           octalMode(st.st_mode);
}

// As the kernel will judge the library's own open, with this process's effective ids.
bool mayAccess(const std::string& path, int how) {
    return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

std::string fileKind(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    return "not a character device";
}

std::string todaysTraceName() {
    std::time_t t = std::time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y_%m_%d.log", &local);
    return name;
}

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The commented sample configuration of this installation, beside the program's prefix.
std::string samplePath() {
    char exe[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string prefix(exe, static_cast<size_t>(n));
        prefix = prefix.substr(0, prefix.rfind('/'));
        prefix = prefix.substr(0, prefix.rfind('/'));
        char real[PATH_MAX];
        if (realpath((prefix + "/" + kSample).c_str(), real) != nullptr) return real;
    }
    const std::string system = std::string("/usr/") + kSample;
    if (access(system.c_str(), R_OK) == 0) return system;
    return std::string(kSample) + " of the installation";
}

// ---- The configuration, read the way the library reads it.

enum class Kind { Seconds, Integer, Text };

struct Key {
    const char* section;
    const char* name;
    Kind kind;
    int fallback;  // Seconds and Integer
    const char* fallbackText;
};

const Key kKeys[] = {
    {"TIMEOUTS", "ACKTIMEOUT", Kind::Seconds, 5, nullptr},
    {"TIMEOUTS", "OPRTIMEOUT", Kind::Seconds, 20, nullptr},
    {"TIMEOUTS", "TRNSTIMEOUT", Kind::Seconds, 30, nullptr},
    {"TIMEOUTS", "ENDDAYTIMEOUT", Kind::Seconds, 120, nullptr},
    {"TIMEOUTS", "CALLBACKTIMEOUT", Kind::Seconds, 5, nullptr},
    {"TIMEOUTS", "ETOPUPTIMEOUT", Kind::Seconds, 40, nullptr},
    {"NETWORK", "Support", Kind::Text, 0, "RS232"},
    {"NETWORK", "Role", Kind::Text, 0, "client"},
    {"NETWORK", "Host", Kind::Text, 0, ""},
    {"NETWORK", "Port", Kind::Integer, 0, nullptr},
    {"NETWORK", "Listen", Kind::Text, 0, "0.0.0.0"},
    {"NETWORK", "ConnectTimeout", Kind::Seconds, 5, nullptr},
    {"RS232", "BAUDRATE", Kind::Integer, 19200, nullptr},
    {"RS232", "devicePort", Kind::Text, 0, "/dev/ttyS0"},
    {"RS232", "devicePort1", Kind::Text, 0, "COM1"},
    {"RS232", "devicePort2", Kind::Text, 0, "COM2"},
    {"RS232", "devicePort3", Kind::Text, 0, "COM3"},
    {"PARAM", "TRCMODE", Kind::Integer, 1, nullptr},
    {"PARAM", "ACK", Kind::Integer, 0, nullptr},
    {"PARAM", "CRC", Kind::Integer, 0, nullptr},
    {"PARAM", "CBCK", Kind::Integer, 0, nullptr},
    {"JOURNAL", "Enabled", Kind::Integer, 1, nullptr},
    {"JOURNAL", "Path", Kind::Text, 0, "Journal/veska.db"},
    {"JOURNAL", "KeepDays", Kind::Integer, 400, nullptr},
};

const char* const kSections[] = {"TIMEOUTS", "NETWORK", "RS232", "PARAM", "COMPORTS", "JOURNAL"};

std::string listedRates() {
    std::string text;
    for (int rate : platform::kListedRates)
        text += (text.empty() ? "" : " ") + std::to_string(rate);
    return text;
}

std::string lookup(const Key& k) {
    return std::string(k.section) + ":" + k.name;
}

std::string iniMessages;

int collectIniMessage(const char* format, ...) {
    char buf[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    iniMessages += buf;
    return n;
}

// iniparser's "syntax error in FILE (LINE):\n-> TEXT" in plain words.
std::string parseError() {
    std::string text = iniMessages;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t open = text.find(" (");
    const size_t close = text.find("):", open == std::string::npos ? 0 : open);
    const size_t arrow = text.find("-> ");
    if (open != std::string::npos && close != std::string::npos && arrow != std::string::npos) {
        const std::string line = text.substr(open + 2, close - open - 2);
        std::string bad = text.substr(arrow + 3);
        bad = bad.substr(0, bad.find('\n'));
        const char* what =
            text.find("too long") != std::string::npos ? "is too long" : "is not INI syntax";
        return "line " + line + " " + what + ": " + inQuotes(bad);
    }
    return text.empty() ? "iniparser could not read it" : text;
}

// A byte that has no place in a text file, where an editor would show it.
struct OddByte {
    bool found = false;
    size_t line = 1, column = 1;
    unsigned char byte = 0;
    std::string text() const {
        char hex[8];
        snprintf(hex, sizeof hex, "0x%02X", byte);
        return "line " + std::to_string(line) + ", column " + std::to_string(column) + " holds " +
               (byte == 0 ? std::string("a NUL byte") : std::string("the control byte ") + hex);
    }
};

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The first byte other than text, tab and line ends; columns count bytes from 1, the
// byte-order mark left out as the library leaves it out.
OddByte firstOddByte(const std::string& bytes, size_t from) {
    OddByte odd;
    for (size_t i = from; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            ++odd.line;
            odd.column = 1;
            continue;
        }
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f) {
            odd.found = true;
            odd.byte = c;
            return odd;
        }
        ++odd.column;
    }
    return odd;
}

// The configuration as the library loads it: a byte-order mark at the start is skipped.
dictionary* loadAsTheLibrary(const std::string& bytes, bool marked) {
    if (!marked) return iniparser_load(kConfigPath);
    const int copy = memfd_create("ECREFTApi.ini", MFD_CLOEXEC);
    if (copy < 0) return iniparser_load(kConfigPath);
    const std::string rest = bytes.substr(3);
    dictionary* ini = nullptr;
    if (write(copy, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size()))
        ini = iniparser_load(("/proc/self/fd/" + std::to_string(copy)).c_str());
    close(copy);
    return ini;
}

// What iniparser_getint (strtol, base 0) makes of a text, when a reader would expect otherwise.
std::string integerSurprise(const std::string& text, int value, int fallback) {
    if (text.empty())
        return fallback == 0
                   ? ""
                   : "empty: the library reads 0, not the default " + std::to_string(fallback);
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 0);
    const std::string v = std::to_string(value);
    if (end == text.c_str()) return "not a number: the library reads 0";
    if (*end != '\0') return "the library reads " + v + " and ignores " + inQuotes(end);
    if (errno == ERANGE || parsed != value) return "out of range: the library reads " + v;
    size_t sign = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (text.size() > sign + 1 && text[sign] == '0') {
        const bool hex = text[sign + 1] == 'x' || text[sign + 1] == 'X';
        return std::string(hex ? "a hexadecimal" : "an octal") +
               " number to the library, which reads " + v;
    }
    return "";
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

// Seconds to milliseconds as the library computes them, in 32 bits.
int32_t toMs(int seconds) {
    return static_cast<int32_t>(static_cast<uint32_t>(seconds) * 1000u);
}

void checkSeconds(Report& r, const Key& k, int seconds) {
    const std::string name = k.name;
    if (name == "ConnectTimeout") return;  // the network checks judge it
    const int32_t ms = toMs(seconds);
    const std::string mend =
        "give it a number of seconds above 0 (default " + std::to_string(k.fallback) + ")";
    if (seconds <= 0) {
        const std::string head = lookup(k) + " = " + std::to_string(seconds) + ": the library ";
        if (name == "ACKTIMEOUT") {
            r.warn(head + "waits for each acknowledgement (ACK = 1) only one read of 120 ms", mend);
        } else if (name == "CALLBACKTIMEOUT") {
            r.warn(head + "waits for the answer to function F015 only one read of 120 ms", mend);
        } else {
            r.warn(head +
                       "waits for the terminal's answer only one read of 120 ms: the "
                       "operations it governs end with 106B unless the terminal answers at once",
                   mend);
        }
    } else if (static_cast<int64_t>(seconds) * 1000 != ms) {
        r.warn(lookup(k) + " = " + std::to_string(seconds) +
                   " s is too long for the library's millisecond count, which wraps to " +
                   std::to_string(ms) + " ms",
               "give it at most 2147483 seconds");
    }
}

void checkInteger(Report& r, const Key& k, int value) {
    const std::string name = k.name;
    if (name == "Port") return;  // the network checks judge it
    const short narrow = static_cast<short>(value);
    if (name == "BAUDRATE") {
        if (!platform::IsListedRate(value))
            r.warn("RS232:BAUDRATE = " + std::to_string(value) +
                       " is not a rate the library knows: it runs the line at " +
                       std::to_string(platform::kDefaultRate) + " bit/s",
                   "use one of " + listedRates() + ", the rate set on the terminal");
        return;
    }
    if (narrow != value)
        r.warn(lookup(k) + " = " + std::to_string(value) +
                   ": only its low 16 bits count, and the library reads " + std::to_string(narrow),
               "write a value from 0 to 32767");
    if (name == "TRCMODE") {
        if (narrow <= 0) {
            r.warn("PARAM:TRCMODE = " + std::to_string(narrow) +
                       ": a trace mode of 0 or below is taken as 1 (operations and errors only)",
                   "write TRCMODE = 1 if that is what you want, 255 to trace everything");
        } else if ((narrow & 0xFF) == 0) {
            r.warn("PARAM:TRCMODE = " + std::to_string(narrow) +
                       " shares no bit with any trace level (1 to 255): nothing is traced",
                   "write TRCMODE = 1 for operations and errors, 255 for everything");
        }
    }
}

const char* switchMeaning(const std::string& name, bool on) {
    if (name == "ACK") return on ? "acknowledged dialogue" : "plain dialogue, no acknowledgements";
    if (name == "CRC") return on ? "frames carry a checksum" : "frames carry no checksum";
    if (name == "TRCMODE") return "";
    return on ? "on, stored only" : "off, stored only";
}

// Every key with its effective value, then what the library will make of the odd ones.
void showKeys(Report& r, const Config& c) {
    std::vector<std::pair<const Key*, int>> integers;
    // Each connection mode reads its own keys only.
    const bool network = c.text("NETWORK:Support", "RS232") == "TCP";
    for (const Key& k : kKeys) {
        const bool networkOnly =
            k.section == std::string("NETWORK") && k.name != std::string("Support");
        if (networkOnly != network && (networkOnly || k.section == std::string("RS232"))) continue;
        const std::string key = lookup(k);
        const char* written = c.text(key);
        std::ostringstream line;
        line << std::left << std::setw(25) << key << " = ";
        if (k.kind == Kind::Text) {
            line << (written != nullptr ? written : k.fallbackText);
        } else {
            const int value = c.integer(k);
            integers.emplace_back(&k, value);
            line << value;
            if (k.kind == Kind::Seconds) line << " s";
            if (std::string(k.name) == "BAUDRATE") line << " bit/s";
            const char* meaning = switchMeaning(k.name, static_cast<short>(value) != 0);
            if (k.section == std::string("PARAM") && meaning[0] != '\0')
                line << " (" << meaning << ")";
            if (written != nullptr && std::to_string(value) != written)
                line << "  [written " << inQuotes(written) << "]";
        }
        if (written == nullptr) line << "  (default)";
        r.info(line.str());
    }
    for (const auto& [k, value] : integers) {
        const char* written = c.text(lookup(*k));
        if (written != nullptr) {
            const std::string surprise = integerSurprise(written, value, k->fallback);
            if (!surprise.empty())
                r.warn(lookup(*k) + " = " + inQuotes(written) + ": " + surprise,
                       "write it as a plain decimal number");
        }
        if (k->kind == Kind::Seconds) {
            checkSeconds(r, *k, value);
        } else {
            checkInteger(r, *k, value);
        }
    }
}

const Key* knownKey(const std::string& section, const std::string& name) {
    for (const Key& k : kKeys)
        if (lower(k.section) == section && lower(k.name) == name) return &k;
    return nullptr;
}

std::string upperSection(const std::string& section) {
    std::string s = section;
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// The closest key, its section first, for a key the library does not read.
std::string suggestion(const std::string& section, const std::string& name) {
    for (const Key& k : kKeys)
        if (lower(k.name) == name) return std::string(k.name) + " belongs in [" + k.section + "]";
    const Key* best = nullptr;
    size_t bestDistance = 3;
    for (const Key& k : kKeys) {
        size_t d = editDistance(lower(k.name), name) + (lower(k.section) == section ? 0 : 1);
        if (d < bestDistance) {
            bestDistance = d;
            best = &k;
        }
    }
    if (best != nullptr)
        return std::string("did you mean ") + best->name + " in [" + best->section + "]?";
    return "see docs/configuration.md for the keys of each section";
}

// Sections and keys that the library never looks up: a typo there silently leaves a default.
void checkUnknown(Report& r, const Config& c) {
    std::set<std::string> sections;
    for (const char* s : kSections) sections.insert(lower(s));
    for (ssize_t i = 0; i < c.ini->size; ++i) {
        const char* entry = c.ini->key[i];
        if (entry == nullptr) continue;
        const std::string key = entry;
        const size_t colon = key.find(':');
        if (colon == std::string::npos) {
            if (sections.count(key) == 0)
                r.warn("unknown section [" + key + "]: the library reads nothing from it",
                       "the sections are [TIMEOUTS], [NETWORK], [RS232], [PARAM], [COMPORTS] and "
                       "[JOURNAL]");
            continue;
        }
        const std::string section = key.substr(0, colon), name = key.substr(colon + 1);
        if (section.empty()) {
            r.warn("key " + inQuotes(name) + " comes before any section: the library ignores it",
                   "move it under its section (" + suggestion(section, name) + ")");
        } else if (sections.count(section) == 0) {
            continue;  // reported with its section
        } else if (section == "comports") {
            if (name.compare(0, 3, "com") != 0)
                r.warn("[COMPORTS] " + name + " is not a COM name: the library never looks it up",
                       "write COM1 = /dev/ttyUSB0 and so on");
        } else if (knownKey(section, name) == nullptr) {
            r.warn("unknown key " + inQuotes(name) + " in [" + upperSection(section) +
                       "]: the library ignores it",
                   suggestion(section, name));
        }
    }
}

// Returns the configuration, or nullptr when the library could not read it either.
std::unique_ptr<Config> loadConfig(Report& r, const std::string& cwd) {
    r.heading("Configuration file " + cwd + "/" + kConfigPath);
    struct stat st {};
    if (stat(kConfigPath, &st) != 0) {
        const int error = errno;
        struct stat dir {};
        std::string what;
        if (stat(kConfigDir, &dir) != 0 || !S_ISDIR(dir.st_mode)) {
            what = std::string("there is no ") + kConfigDir + "/ directory in " + cwd;
        } else if (error == ENOENT) {
            what = std::string("there is no ") + kConfigName + " in " + cwd + "/" + kConfigDir;
        } else {
            what = std::string(kConfigPath) + " cannot be reached: " + std::strerror(error);
        }
        // File names are case-sensitive here; a configuration copied from a Windows till may not
        // be written in the case the library looks for.
        std::string lookalike;
        if (DIR* d = opendir(".")) {
            while (dirent* e = readdir(d)) {
                if (lower(e->d_name) != lower(kConfigDir)) continue;
                std::string sub = std::string(e->d_name);
                if (DIR* s = opendir(sub.c_str())) {
                    while (dirent* f = readdir(s))
                        if (lower(f->d_name) == lower(kConfigName) &&
                            (sub + "/" + f->d_name) != kConfigPath)
                            lookalike = sub + "/" + f->d_name;
                    closedir(s);
                }
            }
            closedir(d);
        }
        if (!lookalike.empty()) what += " (but there is " + lookalike + ")";
        r.fail(what + ": the library cannot configure itself (getAPIStatus -10)",
               !lookalike.empty()
                   ? "rename " + lookalike + " to " + kConfigPath + ": names are case-sensitive"
                   : "run the doctor in the till's working directory (or give --dir), or copy the "
                     "commented sample " +
                         samplePath() + " to " + cwd + "/" + kConfigPath);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        r.fail(std::string(kConfigPath) + " is " + fileKind(st.st_mode) +
                   ", not a file: the library does not read it",
               "put the configuration file in its place");
        return nullptr;
    }
    int fd = open(kConfigPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES) {
            r.fail("you (user " + me() + ") may not read " + kConfigPath + " (" + ownership(st) +
                       "): the library cannot configure itself",
                   "let the till's user read it: chmod a+r " + cwd + "/" + kConfigPath);
        } else {
            r.fail(std::string(kConfigPath) + " cannot be opened: " + std::strerror(error), "");
        }
        return nullptr;
    }
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    const bool marked = bytes.compare(0, 3, kByteOrderMark) == 0;
    if (marked)
        r.info("starts with a UTF-8 byte-order mark (a Windows editor's): the library skips it");
    const OddByte odd = firstOddByte(bytes, marked ? 3 : 0);
    iniMessages.clear();
    iniparser_set_error_callback(collectIniMessage);
    auto config = std::make_unique<Config>();
    config->ini = loadAsTheLibrary(bytes, marked);
    const std::string plainText =
        std::string("save it as plain text (UTF-8 or ASCII) without that byte") +
        (odd.byte == 0 ? ": a value may have been cut there" : "");
    if (config->ini == nullptr) {
        if (odd.found) {
            r.fail(std::string(kConfigPath) + " cannot be parsed: " + odd.text() +
                       "; the library cannot configure itself",
                   plainText);
        } else {
            r.fail(std::string(kConfigPath) + " cannot be parsed: " + parseError() +
                       "; the library cannot configure itself",
                   "every line must be a [SECTION], a KEY = VALUE, a comment (starting with ; "
                   "or #) or empty");
        }
        return nullptr;
    }
    if (odd.found)
        r.fail(std::string(kConfigPath) + ": " + odd.text() +
                   (odd.byte == 0 ? "; the library reads that line only up to it"
                                  : "; what the library reads there is not what an editor shows"),
               plainText);
    r.ok("found, readable and parsed; the library reads these values:");
    showKeys(r, *config);
    checkUnknown(r, *config);
    return config;
}

bool checkConnectionMode(Report& r, const Config& c) {
    r.heading("Connection mode");
    const std::string support = c.text("NETWORK:Support", "RS232");
    if (support.size() >= kNameBuffer) {
        r.fail("NETWORK:Support is " + std::to_string(support.size()) +
                   " characters long; the library takes at most 19 and refuses it: no operation "
                   "reaches the terminal",
               "write Support = RS232 in [NETWORK]");
        return false;
    }
    if (support != "RS232" && support != "TCP") {
        const bool caseOnly = lower(support) == "rs232" || lower(support) == "tcp";
        const std::string written = lower(support) == "tcp" ? "TCP" : "RS232";
        r.fail("connection mode " + inQuotes(support) +
                   (caseOnly
                        ? " is not written " + written + " (the library compares case-sensitively)"
                        : std::string(" is not supported: the modes are RS232 and TCP")) +
                   "; no operation reaches the terminal",
               "write Support = RS232 (serial line) or Support = TCP (network) in [NETWORK]");
        return false;
    }
    r.ok(support);
    return true;
}

bool isNetwork(const Config& c) {
    return c.text("NETWORK:Support", "RS232") == "TCP";
}

// The terminal on the network: the settings, the name, the connection or the port to listen on.
bool checkNetwork(Report& r, const Config& c) {
    r.heading("Network");
    NetworkSettings s;
    s.role = c.text("NETWORK:Role", "client");
    s.host = c.text("NETWORK:Host", "");
    s.port = iniparser_getint(c.ini, "NETWORK:Port", 0);
    s.listen = c.text("NETWORK:Listen", "0.0.0.0");
    s.connectTimeoutS = iniparser_getint(c.ini, "NETWORK:ConnectTimeout", 5);
    bool usable = true;
    for (const NetworkFinding& f : CheckNetwork(s)) {
        switch (f.level) {
            case NetworkFinding::Level::Ok:
                r.ok(f.what);
                break;
            case NetworkFinding::Level::Info:
                r.info(f.what);
                break;
            case NetworkFinding::Level::Warn:
                r.warn(f.what, f.mend);
                break;
            case NetworkFinding::Level::Fail:
                r.fail(f.what, f.mend);
                usable = false;
                break;
        }
    }
    return usable;
}

// ---- The line.

// pid (name) of every other process that has path open, and of those holding a flock on it.
struct Holders {
    std::vector<std::string> locking;
    std::vector<std::string> opening;
};

std::string processName(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return "process " + pid + (name.empty() ? "" : " (" + name + ")");
}

Holders findHolders(const std::string& device, const struct stat& st) {
    Holders h;
    const std::string self = std::to_string(getpid());
    // /proc/locks names the holder of a flock even when its file descriptors are not ours to
    // read: "1: FLOCK  ADVISORY  WRITE 1234 00:18:3 0 EOF".
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
        std::istringstream in(line);
        std::string index, type, mode, access, pid, where;
        if (!(in >> index >> type >> mode >> access >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
        if (makedev(major, minor) == st.st_dev && inode == st.st_ino && pid != self)
            h.locking.push_back(processName(pid));
    }
    char real[PATH_MAX];
    if (realpath(device.c_str(), real) == nullptr) return h;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return h;
    while (dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])) || self == e->d_name) continue;
        const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (fds == nullptr) continue;
        bool found = false;
        while (dirent* f = readdir(fds)) {
            char target[PATH_MAX];
            ssize_t n = readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            if (std::strcmp(target, real) == 0) {
                found = true;
                break;
            }
        }
        closedir(fds);
        if (found) h.opening.push_back(processName(e->d_name));
    }
    closedir(proc);
    return h;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

std::string serialCandidates() {
    std::vector<std::string> found;
    const char* const dirs[] = {"/dev/serial/by-id", "/dev"};
    for (const char* dir : dirs) {
        DIR* d = opendir(dir);
        if (d == nullptr) continue;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            const bool serial = std::string(dir) != "/dev"
                                    ? name[0] != '.'
                                    : name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
            if (serial) found.push_back(std::string(dir) + "/" + name);
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    if (found.empty()) return "no USB serial adapter is plugged in";
    return "serial devices here: " + joined(found);
}

std::string permissionMend(const struct stat& st) {
    const std::string user = me();
    const bool groupMay = (st.st_mode & S_IRGRP) != 0 && (st.st_mode & S_IWGRP) != 0;
    if (!groupMay)
        return "group " + groupName(st.st_gid) + " may not read and write it either (mode " +
               octalMode(st.st_mode) +
               "): give the device to a group with a udev rule (GROUP=\"dialout\", "
               "MODE=\"0660\"), or run the till as " +
               userName(st.st_uid);
    const std::string group = groupName(st.st_gid);
    bool listed = false;
    if (const struct group* gr = getgrgid(st.st_gid))
        for (char** m = gr->gr_mem; m != nullptr && *m != nullptr; ++m)
            if (user == *m) listed = true;
    if (listed)
        return "you are in group " + group +
               " but this session began before you joined it: log out and in again (or run "
               "newgrp " +
               group + ")";
    return "add the till's user to group " + group + ": sudo usermod -aG " + group + " " + user +
           ", then log out and in again";
}

// Opens the device as the library will; true when the library can have it.
bool checkDevice(Report& r, const std::string& device, const std::string& mapNote) {
    struct stat lst {};
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) {
        const int error = errno;
        if (lstat(device.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            char target[PATH_MAX] = {};
            ssize_t n = readlink(device.c_str(), target, sizeof target - 1);
            if (n > 0) target[n] = '\0';
            r.fail(device + " is a link to " + target +
                       ", which does not exist: the adapter is unplugged or has another name",
                   "plug the terminal's adapter in; " + serialCandidates());
        } else if (error == ENOENT || error == ENOTDIR) {
            r.fail(device + " does not exist",
                   "plug the terminal's adapter in, or " + mapNote + "; " + serialCandidates());
        } else {
            r.fail(device + " cannot be reached: " + std::strerror(error), mapNote);
        }
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        r.fail(device + " is " + fileKind(st.st_mode) +
                   ", not a character device: it cannot be a serial line",
               mapNote + "; " + serialCandidates());
        return false;
    }
    r.ok(device + " is a character device (" + ownership(st) + ")");
    if (!mayAccess(device, R_OK | W_OK)) {
        r.fail("you (user " + me() + ") may not read and write " + device, permissionMend(st));
        return false;
    }
    r.ok("you (user " + me() + ") may read and write it");

    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    bool held = fd < 0 && openError == EBUSY;
    if (fd >= 0) {
        struct termios tio {};
        if (tcgetattr(fd, &tio) != 0) {
            const int error = errno;
            close(fd);
            r.fail(device + " is not a serial line (" + std::strerror(error) + ")",
                   mapNote + "; " + serialCandidates());
            return false;
        }
        held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
#ifdef TIOCGEXCL
        int exclusive = 0;
        if (!held && ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) held = true;
#endif
        close(fd);
    }
    if (held) {
        Holders h = findHolders(device, st);
        const std::string who = joined(h.locking.empty() ? h.opening : h.locking);
        r.fail(device + " is held by " + (who.empty() ? "another process" : who) +
                   ": the library cannot open it",
               who.empty()
                   ? "a program that ended without letting the line go, or one of another user "
                     "(sudo fuser -v " +
                         device + " names it): close it and try again"
                   : "close the other program (another till application, a terminal program, "
                     "ModemManager) and try again");
        return false;
    }
    if (fd < 0) {
        const bool absent = openError == EIO || openError == ENXIO || openError == ENODEV;
        r.fail(device + " cannot be opened: " + std::strerror(openError),
               absent ? "no serial port answers behind " + device +
                            " (no such port on this machine, or the adapter was unplugged); " +
                            serialCandidates()
                      : "");
        return false;
    }
    r.ok(device + " is a serial line and free: no other process holds it");
    Holders h = findHolders(device, st);
    if (!h.opening.empty()) r.info("also open, without a lock, in: " + joined(h.opening));
    return true;
}

// Returns true when the library will open a line for this port number.
bool checkLine(Report& r, const Config& c, int port) {
    r.heading("Port " + std::to_string(port) + " and its device");
    const char* key = nullptr;
    const char* fallback = nullptr;
    switch (port) {
        case 0:
            key = "RS232:devicePort";
            fallback = "/dev/ttyS0";
            break;
        case 1:
            key = "RS232:devicePort1";
            fallback = "COM1";
            break;
        case 2:
            key = "RS232:devicePort2";
            fallback = "COM2";
            break;
        case 3:
            key = "RS232:devicePort3";
            fallback = "COM3";
            break;
        default:
            break;
    }
    if (key == nullptr) {
        r.fail("port number " + std::to_string(port) +
                   " has no devicePort key (only 0 to 3 have one): the library takes the name "
                   "\"RS232\", which is not a COM name, and opens nothing",
               "call newAPI with the port number whose devicePort key names your COM port "
               "(1 for devicePort1)");
        return false;
    }
    const char* written = c.text(key);
    const std::string name = written != nullptr ? written : fallback;
    const std::string source = std::string(key) + (written != nullptr ? "" : ", by default");
    if (name.size() >= kNameBuffer) {
        r.fail("port name " + inQuotes(name) + " (" + source + ") is " +
                   std::to_string(name.size()) +
                   " characters long; the library takes at most 19 and opens nothing",
               "name the port COM1 to COM32 and map it to its device in [COMPORTS]");
        return false;
    }
    if (name.compare(0, 3, "COM") != 0) {
        std::string mend;
        if (lower(name).compare(0, 3, "com") == 0) {
            mend = "write COM in capitals";
        } else if (name[0] == '/') {
            mend = std::string("write ") + (key + 6) + " = COM1 and, in [COMPORTS], COM1 = " + name;
        } else {
            mend = "name the port COM1 to COM32 and map it to its device in [COMPORTS]";
        }
        r.fail("port " + std::to_string(port) + " is named " + inQuotes(name) + " (" + source +
                   "), which does not begin with COM: the library opens nothing (\"Port "
                   "inconnu.\")",
               mend);
        return false;
    }
    const int number = std::atoi(name.c_str() + 3);
    if (number < 1 || number > 32)
        r.warn(name +
                   " is not COM1 to COM32: the library prints \"illegal comport number\" "
                   "(and goes on)",
               "name the port COM1 to COM32");
    const std::string mapped = c.text("COMPORTS:" + name, "");
    const std::string device = mapped.empty() ? "/dev/ttyS" + std::to_string(number - 1) : mapped;
    if (mapped.empty()) {
        r.ok("port " + std::to_string(port) + " is " + name + " (" + source +
             "); [COMPORTS] has no " + name + " entry, so the library opens " + device);
    } else {
        r.ok("port " + std::to_string(port) + " is " + name + " (" + source +
             "); [COMPORTS] maps it to " + device);
    }
    const std::string mapNote =
        "map " + name + " to the terminal's device in [COMPORTS] (" + name + " = /dev/ttyUSB0)";
    return checkDevice(r, device, mapNote);
}

// ---- Where the library writes.

void checkTraceDirectory(Report& r, const std::string& cwd) {
    r.heading("Trace directory " + cwd + "/Log");
    struct stat st {};
    if (stat("Log", &st) != 0) {
        r.fail("there is no Log/ directory in " + cwd +
                   ": the library never makes it, and traces nothing without it",
               "mkdir " + cwd + "/Log, writable by the till's user");
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        r.fail(cwd + "/Log is " + fileKind(st.st_mode) + ", not a directory: nothing is traced",
               "put a directory Log/ in its place, writable by the till's user");
        return;
    }
    if (!mayAccess("Log", W_OK | X_OK)) {
        r.fail("you (user " + me() + ") may not write in Log/ (" + ownership(st) +
                   "): nothing is traced",
               "sudo chown " + me() + " " + cwd + "/Log");
        return;
    }
    const std::string today = "Log/" + todaysTraceName();
    const std::string where = cwd + "/" + today;
    struct stat file {};
    bool exists = lstat(today.c_str(), &file) == 0;
    // The library refuses a day's file that is not a regular file of the till's user: nothing
    // planted there may take its entries elsewhere or block it.
    if (exists && S_ISLNK(file.st_mode)) {
        char target[4096];
        const ssize_t n = readlink(today.c_str(), target, sizeof target - 1);
        r.fail(today + " is a symbolic link" +
                   (n > 0 ? " to " + std::string(target, static_cast<size_t>(n)) : std::string()) +
                   ": the library refuses it and today's entries are lost",
               "remove the link (rm " + where + "); the library makes the day's file itself");
        return;
    }
    if (exists && !S_ISREG(file.st_mode)) {
        r.fail(today + " is " + fileKind(file.st_mode) +
                   ", not a file: the library refuses it and today's entries are lost",
               "remove it (rm -r " + where + "); the library makes the day's file itself");
        return;
    }
    if (exists && file.st_uid != geteuid()) {
        r.fail(today + " belongs to user " + userName(file.st_uid) + ", not to you (user " + me() +
                   "): the library refuses it and today's entries are lost",
               "sudo chown " + me() + " " + where + ", or remove it");
        return;
    }
    if (exists && !mayAccess(today, W_OK)) {
        r.fail("you (user " + me() + ") may not write today's trace file " + today + " (" +
                   ownership(file) + "): today's entries are lost",
               "chmod u+w " + where);
        return;
    }
    if (exists && (file.st_mode & S_IROTH) != 0)
        r.warn(today + " may be read by every user of this machine (" + ownership(file) +
                   "): it holds the shop's dialogue with the terminal",
               "chmod o-rwx " + where + " (the library makes new files 0640)");
    // A full file system takes the entries silently: a test write tells.
    char probe[] = "Log/.veska-doctor-XXXXXX";
    const int fd = mkstemp(probe);
    if (fd < 0) {
        r.fail(std::string("a test file cannot be made in Log/: ") + std::strerror(errno) +
                   ": today's entries may be lost",
               "free space on the file system of " + cwd + "/Log (df " + cwd + "/Log)");
        return;
    }
    // A file size limit would stop the doctor itself with SIGXFSZ: let the write fail instead.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    const std::string block(4096, '#');
    size_t done = 0;
    int error = 0;
    while (done < block.size() && error == 0) {
        const ssize_t n = write(fd, block.data() + done, block.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n == 0) {
            error = ENOSPC;
        }
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    close(fd);
    unlink(probe);
    signal(SIGXFSZ, previous);
    if (error != 0) {
        r.fail(std::string("a test write in Log/ failed: ") + std::strerror(error) +
                   ": the library's entries are lost (it says so once on standard error)",
               "free space on the file system of " + cwd + "/Log (df " + cwd + "/Log)");
        return;
    }
    r.ok("writable: today's entries go to " + today);
}

// The transaction journal: readable and writable, no operation left in doubt, and no failure
// traced by the till today.
void checkJournal(Report& r, const std::string& cwd) {
    VESKA_ECR_INTERFACE::Journal journal;
    const std::string path = journal.Path();
    r.heading(path.empty()     ? std::string("Transaction journal")
              : path[0] == '/' ? "Transaction journal " + path
                               : "Transaction journal " + cwd + "/" + path);
    std::string traced;
    // Only a regular file is read: a fifo planted as today's trace would block the doctor.
    const std::string tracePath = "Log/" + todaysTraceName();
    struct stat traceStat {};
    if (lstat(tracePath.c_str(), &traceStat) == 0 && S_ISREG(traceStat.st_mode)) {
        std::ifstream trace(tracePath, std::ios::binary);
        for (std::string line; std::getline(trace, line);)
            if (line.find("CJournal::Journal indisponible") != std::string::npos) traced = line;
    }
    if (!traced.empty()) {
        while (!traced.empty() && (traced.back() == '\r' || traced.back() == '\n'))
            traced.pop_back();
        r.warn("the till could not use its journal today: " + traced,
               "mend what the line says; operations ran, but were not all recorded");
    }
    if (journal.Ok()) {
        const auto entries = journal.List();
        const auto doubt = journal.InDoubt();
        if (doubt.empty()) {
            r.ok(std::to_string(entries.size()) + " entries, none in doubt");
            return;
        }
        r.warn(std::to_string(doubt.size()) +
                   " operation(s) in doubt: started, never ended, their process gone; the "
                   "terminal may have charged the card (first: entry " +
                   std::to_string(doubt.front().id) + ", " + doubt.front().operation + " of " +
                   doubt.front().startedLocal + ")",
               "settle each as docs/host-contract.md says (TransactStatus first), then veska-ecr "
               "journal resolve ID --note TEXT; veska-ecr journal --in-doubt lists them");
        return;
    }
    const std::string error = journal.Error();
    if (error.find("turned off") != std::string::npos) {
        r.info(
            "turned off ([JOURNAL] Enabled = 0): a payment left in doubt by a crash cannot be "
            "found again");
        return;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        const size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        while (stat(dir.c_str(), &st) != 0 && dir.find('/') != std::string::npos)
            dir = dir.substr(0, dir.rfind('/'));
        if (stat(dir.c_str(), &st) == 0 && !mayAccess(dir, W_OK | X_OK)) {
            r.fail("you (user " + me() + ") may not make " + path + " in " + dir +
                       ": operations run, but none is recorded",
                   "sudo chown " + me() + " " + dir);
            return;
        }
        r.ok("not made yet; the first operation makes it");
        return;
    }
    r.fail("the library cannot use it: " + error + ": operations run, but none is recorded",
           "move the file aside (keep it for the accounts) and let the library make a new one, or "
           "set [JOURNAL] Path to a writable place");
}

// The serial port's named locks keep two programs from writing on the line at once.
void checkLockDirectory(Report& r) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool own = runtime != nullptr && runtime[0] == '/';
    const std::string parent = own ? runtime : "/tmp";
    const std::string dir = own ? parent + "/veska" : "/tmp/veska-" + std::to_string(geteuid());
    r.heading("Lock directory " + dir);
    const std::string consequence =
        ": the library then keeps apart only the threads of one process, and two programs "
        "could write on the line at once";
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        if (!mayAccess(parent, W_OK | X_OK)) {
            r.warn("you (user " + me() + ") may not make " + dir + consequence,
                   "set XDG_RUNTIME_DIR to a directory of your own (/run/user/" +
                       std::to_string(geteuid()) + ")");
            return;
        }
        r.ok("not made yet; the library will make it");
        return;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        r.warn(dir + " is not a directory of yours alone (" + fileKind(st.st_mode) + ", " +
                   ownership(st) + ")" + consequence,
               "remove it (sudo rm -r " + dir + "); the library makes it again, mode 0700");
        return;
    }
    r.ok("private to you");
}

// ---- The terminal itself.

void probe(Report& r, int port, bool network) {
    r.heading("Echo test on the line");
    std::cout.flush();
    using Clock = std::chrono::steady_clock;
    VESKA_ECR_INTERFACE::API_Interface* api =
        VESKA_ECR_INTERFACE::newAPI(static_cast<unsigned short>(port));
    if (api->getAPIStatus() != 0) {
        std::cout << "\n";
        r.fail("the library could not configure itself (status " +
                   std::to_string(api->getAPIStatus()) + ")",
               "");
        VESKA_ECR_INTERFACE::delAPI(api);
        return;
    }
    std::string result, response;
    const auto start = Clock::now();
    api->EchoTest("", &result, &response);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    VESKA_ECR_INTERFACE::delAPI(api);
    std::fflush(stdout);
    const std::string code = result.size() == 12 ? result.substr(8, 4) : "";
    const std::string took = std::to_string(ms) + " ms";
    const std::string trace = "veska-trace Log/" + todaysTraceName() + " shows the dialogue";
    if (code == "0000") {
        r.ok("the terminal answered the echo test in " + took + " (0000)");
    } else if (code == "106B") {
        r.fail("no answer from the terminal: the echo test ended with 106B after " + took,
               (network ? "the connection was made but nothing came back: check that the "
                          "terminal is in cash-register mode over IP and that ACK and CRC match "
                          "its settings; "
                        : "check the cable and that the terminal is on and in cash-register "
                          "mode; BAUDRATE, ACK and CRC must match the terminal's settings; ") +
                   trace);
    } else if (code == "1068" || code == "1100" || code.empty()) {
        const char* message = code.empty() ? nullptr : VeskaConsts::resultMessage(code.c_str());
        r.fail("the echo test failed after " + took + " with " +
                   (code.empty() ? "no result" : code) +
                   (message != nullptr ? std::string(" (") + message + ")" : ""),
               trace);
    } else {
        const char* message = VeskaConsts::resultMessage(code.c_str());
        r.ok("the terminal answered the echo test in " + took + ", with code " + code +
             (message != nullptr ? std::string(" (") + message + ")" : "") + ": the line works");
    }
}

int runDoctor(const Options& opt) {
    Report report;
    if (chdir(opt.dir.c_str()) != 0) {
        report.fail("cannot enter " + opt.dir + ": " + std::strerror(errno),
                    "give --dir the till's working directory, the one that holds Config/ and Log/");
        return 1;
    }
    char cwdBuf[PATH_MAX] = {};
    const std::string cwd = getcwd(cwdBuf, sizeof cwdBuf) != nullptr ? cwdBuf : opt.dir;
    std::cout << "veska-ecr doctor: port " << opt.port << " in " << cwd << ", as user " << me()
              << "\n";

    bool lineReady = false;
    std::unique_ptr<Config> config = loadConfig(report, cwd);
    bool network = false;
    if (config && checkConnectionMode(report, *config)) {
        network = isNetwork(*config);
        lineReady = network ? checkNetwork(report, *config) : checkLine(report, *config, opt.port);
    }
    checkTraceDirectory(report, cwd);
    checkJournal(report, cwd);
    checkLockDirectory(report);
    if (opt.probe) {
        if (lineReady) {
            config.reset();
            probe(report, opt.port, network);
        } else {
            report.heading("Echo test on the line");
            report.info("not run: mend the configuration and the line first");
        }
    }

    std::cout << "\n";
    if (report.failures() == 0 && report.warnings() == 0) {
        std::cout << "All is well.\n";
        return 0;
    }
    std::cout << report.failures() << (report.failures() == 1 ? " failure, " : " failures, ")
              << report.warnings() << (report.warnings() == 1 ? " warning" : " warnings")
              << ": mend them from the top.\n";
    return 1;
}

}  // namespace

void AddDoctorCommand(CLI::App& app) {
    auto opt = std::make_shared<Options>();
    CLI::App* doctor = app.add_subcommand(
        "doctor",
        "Check everything between the till and the terminal, in the order of a support call: "
        "the configuration file and every value the library reads from it, the connection mode, "
        "the COM port and its device (exists, is a serial line, your permission, held by another "
        "process), the trace directory and, with --probe, an echo test on the line. Each problem "
        "comes with how to mend it. Run it as the till's user, in the till's working directory.\n"
        "Exit status: 0 when all is well, 1 when something is to mend.");
    doctor->add_option("--dir", opt->dir, "Working directory holding Config/ and Log/");
    CLI::Option* port = doctor->add_option("--port", opt->port, "Port number given to newAPI")
                            ->check(CLI::Range(0, 65535));
    doctor->add_flag("--probe", opt->probe, "Also run an echo test on the line");
    doctor->callback([opt, port, &app] {
        // veska-ecr --port N doctor: the option of the command line itself counts too (its
        // --dir has been entered already).
        if (port->count() == 0)
            if (CLI::Option* top = app.get_option_no_throw("--port"); top && top->count() > 0)
                opt->port = top->as<int>();
        int status = runDoctor(*opt);
        std::cout.flush();
        std::exit(status);
    });
}
