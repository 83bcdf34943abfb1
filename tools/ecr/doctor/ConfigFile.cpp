/*
 * Finds, reads and parses the configuration file, reporting each obstacle with its remedy and
 * stopping at the first one that prevents loading. Paths are relative to the current directory,
 * and the caller's cwd serves the messages only, so the two must agree. The bytes are read once
 * directly, to find a byte-order mark or a stray control byte, and then parsed by iniparser, whose
 * complaints are gathered in a file-level string through a callback. A parsed configuration goes
 * on to the checks of its values and unknown keys and then to the caller, who owns it.
 */
#include "tools/ecr/doctor/ConfigFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/ecr/doctor/ConfigValues.h"
#include "tools/ecr/doctor/Files.h"
#include "tools/ecr/doctor/Text.h"

namespace doctor {

namespace {

// The commented sample configuration of this installation, beside the program's prefix.
std::string samplePath() {
    // readlink writes no terminator, so the length it returns bounds the string. Cutting at the
    // last slash twice drops the program name and its directory: /opt/veska/bin/doctor gives
    // /opt/veska.
    char exe[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string prefix(exe, static_cast<size_t>(n));
        prefix = prefix.substr(0, prefix.rfind('/'));
        prefix = prefix.substr(0, prefix.rfind('/'));
        char real[PATH_MAX];
        // realpath succeeds only for an existing path, so it also tests that the sample is there;
        // if not, the copy under /usr is tried, and last a mere description, which is no path to
        // open.
        if (realpath((prefix + "/" + kSample).c_str(), real) != nullptr) return real;
    }
    const std::string system = std::string("/usr/") + kSample;
    if (access(system.c_str(), R_OK) == 0) return system;
    return std::string(kSample) + " of the installation";
}

// Shared by the callback, which has no parameter for a context, and parseError, which reads it
// after a failed load. loadConfig empties it before parsing, so that it holds one load's messages.
std::string iniMessages;

int collectIniMessage(const char* format, ...) {
    char buf[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // A message beyond 2047 characters is cut to fit the buffer, while the returned n is the full
    // length, as with printf.
    iniMessages += buf;
    return n;
}

// iniparser's "syntax error in FILE (LINE):\n-> TEXT" in plain words.
std::string parseError() {
    std::string text = iniMessages;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // For "... in Config/ECREFTApi.ini (7):" followed by "-> foo bar", open and close enclose the
    // 7 and arrow leads to foo bar. If one of the three marks is missing, the raw text is returned
    // instead.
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
    // The other fields describe a byte only when found is true: byte is 0 by default too, which by
    // itself would read as a NUL.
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
        // The newline was handled above and needs no exception here. Bytes from 0x80 up pass, so
        // UTF-8 letters are accepted, each taking as many columns as it has bytes.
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
    // iniparser loads from a path, so the bytes after the mark go into an anonymous memory file
    // that is reached through /proc/self/fd. Opening that path starts at offset 0, so no rewind is
    // needed after the write, but the descriptor must stay open until the load is done. Without a
    // memory file the original is loaded, mark included.
    const int copy = memfd_create("ECREFTApi.ini", MFD_CLOEXEC);
    if (copy < 0) return iniparser_load(kConfigPath);
    const std::string rest = bytes.substr(3);
    dictionary* ini = nullptr;
    if (write(copy, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size()))
        ini = iniparser_load(("/proc/self/fd/" + std::to_string(copy)).c_str());
    close(copy);
    return ini;
}

}  // namespace

// Returns the configuration, or nullptr when the library could not read it either.
std::unique_ptr<Config> loadConfig(Report& r, const std::string& cwd) {
    r.heading("Configuration file " + cwd + "/" + kConfigPath);
    struct stat st {};
    if (stat(kConfigPath, &st) != 0) {
        // Saved at once, because the stat of the directory below may overwrite errno.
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
        // Looks one level deep, ignoring case in both the directory and the file name, and leaves
        // out the exact path itself. Thus config/ECREFTApi.ini and Config/ecreftapi.ini are both
        // found; with several candidates the last one read is named.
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
    // stat follows links, so a link to a regular file passes here.
    if (!S_ISREG(st.st_mode)) {
        r.fail(std::string(kConfigPath) + " is " + fileKind(st.st_mode) +
                   ", not a file: the library does not read it",
               "put the configuration file in its place");
        return nullptr;
    }
    int fd = open(kConfigPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Kept before the calls that build the message, which could change errno.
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
    // A file shorter than three bytes compares unequal, so an empty one counts as unmarked.
    const bool marked = bytes.compare(0, 3, kByteOrderMark) == 0;
    if (marked)
        r.info("starts with a UTF-8 byte-order mark (a Windows editor's): the library skips it");
    const OddByte odd = firstOddByte(bytes, marked ? 3 : 0);
    // Both steps must precede the load: the callback captures what iniparser says during it, and
    // the clearing removes what an earlier load left.
    iniMessages.clear();
    iniparser_set_error_callback(collectIniMessage);
    auto config = std::make_unique<Config>();
    config->ini = loadAsTheLibrary(bytes, marked);
    // Used only where odd.found is true; otherwise the zero in odd.byte means nothing.
    const std::string plainText =
        std::string("save it as plain text (UTF-8 or ASCII) without that byte") +
        (odd.byte == 0 ? ": a value may have been cut there" : "");
    // A control byte found in the scan is named in preference to iniparser's own message, as it
    // has an exact line and column.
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
    // The file parsed in spite of the byte, so this is reported as a failure but the configuration
    // is still shown, checked and returned.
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

}  // namespace doctor
