/*
 * Narrows a day to the operations the user asked for. A number takes precedence over a time, and
 * with neither the whole day is chosen. Times are compared as milliseconds since midnight, without
 * the date. The chosen pointers refer into the day's own vector, so the day must stay alive and
 * its operations unmoved while they are used.
 */
#include "tools/trace/Selection.h"

#include <cstdio>

namespace trace {

namespace {

// Milliseconds since midnight of the first and last instant that "HH:MM[:SS]" names.
bool parseTime(const std::string& text, int64_t& from, int64_t& to) {
    int h = 0, m = 0, s = 0;
    char extra = 0;
    int n = std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &extra);
    // The second scan fails on a trailing character, as in "9:5x", which the first cannot see.
    // "16:51" gives 60660000 to 60719999.
    if (n == 2 && text.size() <= 5 && std::sscanf(text.c_str(), "%d:%d%c", &h, &m, &extra) == 2) {
        if (h < 0 || h > 23 || m < 0 || m > 59) return false;
        from = (h * 60 + m) * 60000LL;
        to = from + 59999;
        return true;
    }
    if (n == 3) {
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
        from = ((h * 60 + m) * 60 + s) * 1000LL;
        to = from + 999;
        return true;
    }
    return false;
}

int64_t timeOfDay(const Stamp& s) {
    return ((s.hour * 60 + s.minute) * 60 + s.second) * 1000LL + s.milli;
}

}  // namespace

bool SelectOperations(const Day& day, int number, const std::string& at,
                      std::vector<const Operation*>& chosen, std::string& error) {
    chosen.clear();
    if (number < 0) {
        error = "--operation counts from 1";
        return false;
    }
    if (number > 0) {
        if (static_cast<size_t>(number) > day.operations.size()) {
            error = "there is no operation " + std::to_string(number) + ": the file holds " +
                    std::to_string(day.operations.size());
            return false;
        }
        // Numbers count from 1, the vector from 0; the checks above keep the index in range.
        chosen.push_back(&day.operations[static_cast<size_t>(number) - 1]);
        return true;
    }
    if (!at.empty()) {
        int64_t from = 0, to = 0;
        if (!parseTime(at, from, to)) {
            error = "--at takes HH:MM or HH:MM:SS, not \"" + at + "\"";
            return false;
        }
        // The first operation under way during that minute (or second).
        for (const auto& op : day.operations) {
            int64_t start = timeOfDay(op.start);
            int64_t end = start + op.durationMs();
            // Two ranges overlap when each starts before the other ends. An operation from
            // 16:50:58 lasting 5000 ms ends at 60663000, past the 60660000 where 16:51 begins, so
            // it matches.
            if (start <= to && end >= from) {
                chosen.push_back(&op);
                return true;
            }
        }
        error = "no operation runs at " + at;
        return false;
    }
    for (const auto& op : day.operations) chosen.push_back(&op);
    return true;
}

}  // namespace trace
