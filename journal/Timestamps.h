// The journal's times: UTC in ISO 8601 with milliseconds ("2026-12-18T13:45:01.123Z"), which
// sorts as text, and the till's local time with its offset, as the shop reads it.
#ifndef VESKA_JOURNAL_TIMESTAMPS_H
#define VESKA_JOURNAL_TIMESTAMPS_H

#include <ctime>
#include <string>

namespace journal {

// A number as decimal text (std::to_string's digit writer is a standard-library template the
// library would otherwise export).
std::string Decimal(long long value);

struct Timestamps {
    std::string utc;
    std::string local;

    static Timestamps Now();
    static Timestamps At(const struct timespec& when);
    // UTC text of a moment n days before now, for comparisons with stored times.
    static std::string UtcDaysAgo(int days);
    // UTC text of now plus seconds (minus, when negative).
    static std::string UtcFromNow(long long seconds);
    // The start of today, local time, in UTC text.
    static std::string UtcStartOfToday();
};

}  // namespace journal

#endif
