// The entries of a trace file without their time stamps: each entry starts on a new line with
// "dd/mm hh:mm:ss.mmm - ", and raw pieces traced after it continue the same line.
#ifndef VESKA_TESTS_SUPPORT_TRACEENTRIES_H
#define VESKA_TESTS_SUPPORT_TRACEENTRIES_H

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> TraceEntries(const std::string& log) {
    std::vector<std::string> entries;
    size_t pos = 0;
    while ((pos = log.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        size_t end = log.find("\r\n", pos);
        std::string line =
            log.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        size_t sep = line.find(" - ");
        // Banner lines carry no time stamp.
        if (sep != std::string::npos && !line.empty() &&
            std::isdigit(static_cast<unsigned char>(line[0])))
            entries.push_back(line.substr(sep + 3));
    }
    return entries;
}

// Entries that start with head.
inline std::vector<std::string> EntriesStartingWith(const std::string& log,
                                                    const std::string& head) {
    std::vector<std::string> found;
    for (auto& e : TraceEntries(log))
        if (e.compare(0, head.size(), head) == 0) found.push_back(e);
    return found;
}

inline bool HasEntry(const std::string& log, const std::string& entry) {
    auto all = TraceEntries(log);
    return std::find(all.begin(), all.end(), entry) != all.end();
}

}  // namespace testing_support

#endif
