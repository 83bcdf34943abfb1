/*
 * Formats wall-clock moments as text. Stamps for rows reuse the texts of the current second, kept
 * per thread, and add only the milliseconds, while the bounds used in comparisons are formatted
 * afresh at whole seconds. Both ways give UTC in the same layout, so a bound can be compared
 * directly with a stored stamp.
 */
#include "journal/Timestamps.h"

#include <cstdio>

#include "journal/Clock.h"

namespace journal {

namespace {

std::string utcText(time_t seconds, long millis) {
    struct tm t {};
    gmtime_r(&seconds, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<int>(millis % 1000));
    return text;
}

}  // namespace

std::string Decimal(long long value) {
    // The longest value needs 21 characters: a sign, 19 digits and the NUL.
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", value);
    return std::string(digits, n > 0 ? static_cast<size_t>(n) : 0);
}

Timestamps Timestamps::At(const struct timespec& when) {
    // The texts of one second are made once: an operation stamps its rows several times.
    struct Second {
        time_t at = -1;
        char utc[24];    // "2026-12-18T13:45:01."
        char local[24];  // "2026-12-18 14:45:01."
        char zone[8];    // "+0100"
    };
    // Each thread has its own copy, so no lock is needed.
    thread_local Second second;
    // The offset is renewed together with the second, so a change to or from summer time shows in
    // the first stamp after it.
    if (second.at != when.tv_sec) {
        struct tm t {};
        gmtime_r(&when.tv_sec, &t);
        std::strftime(second.utc, sizeof second.utc, "%Y-%m-%dT%H:%M:%S.", &t);
        localtime_r(&when.tv_sec, &t);
        std::strftime(second.local, sizeof second.local, "%Y-%m-%d %H:%M:%S.", &t);
        std::strftime(second.zone, sizeof second.zone, "%z", &t);
        second.at = when.tv_sec;
    }
    // For example, 45678901 ns gives 45 ms and the digits 0, 4, 5. The array has no NUL at its
    // end, so the appends below pass its length.
    const long millis = (when.tv_nsec / 1000000) % 1000;
    const char digits[3] = {static_cast<char>('0' + millis / 100),
                            static_cast<char>('0' + millis / 10 % 10),
                            static_cast<char>('0' + millis % 10)};
    Timestamps stamps;
    stamps.utc.reserve(24);
    stamps.utc.append(second.utc).append(digits, 3).push_back('Z');
    stamps.local.reserve(32);
    stamps.local.append(second.local).append(digits, 3).append(" ").append(second.zone);
    return stamps;
}

Timestamps Timestamps::Now() {
    return At(WallClock());
}

std::string Timestamps::UtcDaysAgo(int days) {
    // Steps back in units of 24 hours, not to a midnight. The cast comes before the multiplication
    // because 24856 days in seconds no longer fit a 32-bit int.
    return utcText(WallClock().tv_sec - static_cast<time_t>(days) * 86400, 0);
}

std::string Timestamps::UtcFromNow(long long seconds) {
    return utcText(WallClock().tv_sec + static_cast<time_t>(seconds), 0);
}

std::string Timestamps::UtcStartOfToday() {
    time_t now = WallClock().tv_sec;
    struct tm t {};
    localtime_r(&now, &t);
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    // Makes mktime work out whether summer time held at midnight. Keeping the flag of the present
    // moment could put the result an hour off on a day when the clocks change. At +0100, the start
    // of 18 December comes out as 23:00 UTC on the 17th.
    t.tm_isdst = -1;
    return utcText(mktime(&t), 0);
}

}  // namespace journal
