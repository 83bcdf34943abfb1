/*
 * Finds the likely cause of a failed operation in the part of the trace written since it began.
 * Mark must be called before the operation and its result passed to Find afterwards, with the same
 * path.
 */
#include "tools/ecr/TraceCause.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace ecr {

namespace {

// Words of the library's failure lines, French and English as it writes them.
constexpr const char* kFailureWords[] = {"failure",    "error",       "erreur", "invalide",
                                         "inconnu",    "interrompue", "unable", "erronn",
                                         "incorrecte", "trop de"};
// Find stops reading once it has this many distinct lines.
constexpr size_t kMaxLines = 4;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "18/12 13:39:38.741 - text": the text.
std::string WithoutStamp(const std::string& line) {
    // In the example the dash is found at index 18, so the text starts at 21. The position limit
    // and the slash keep a line whole when it merely contains " - ".
    const size_t dash = line.find(" - ");
    if (dash != std::string::npos && dash <= 20 && line.size() > 2 && line[2] == '/')
        return line.substr(dash + 3);
    return line;
}

}  // namespace

long long TraceCause::Mark(const std::string& path) {
    struct stat st {};
    // A file that does not exist yet gives 0, so Find will read it from the start.
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

std::vector<std::string> TraceCause::Find(const std::string& path, long long from) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return lines;
    // A file that shrank was rotated or replaced: all of it is new.
    in.seekg(0, std::ios::end);
    // With a mark of 5000 and a file now 1200 bytes long, reading starts at 0.
    if (static_cast<long long>(in.tellg()) < from) from = 0;
    in.seekg(from);
    std::string line;
    while (std::getline(in, line) && lines.size() < kMaxLines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = WithoutStamp(line);
        const std::string lower = Lower(text);
        const bool failure =
            std::any_of(std::begin(kFailureWords), std::end(kFailureWords),
                        [&](const char* w) { return lower.find(w) != std::string::npos; });
        // Compared without time stamps, so a failure repeated during retries is listed once.
        if (failure && std::find(lines.begin(), lines.end(), text) == lines.end())
            lines.push_back(text);
    }
    return lines;
}

}  // namespace ecr
