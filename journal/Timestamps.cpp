#include "journal/Timestamps.h"

#include <cstdio>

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

Timestamps Timestamps::At(const struct timespec& when) {
    const long millis = when.tv_nsec / 1000000;
    Timestamps stamps;
    stamps.utc = utcText(when.tv_sec, millis);
    struct tm t {};
    localtime_r(&when.tv_sec, &t);
    char date[32];
    char zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &t);
    std::strftime(zone, sizeof zone, "%z", &t);
    char text[80];
    std::snprintf(text, sizeof text, "%s.%03d %s", date, static_cast<int>(millis % 1000), zone);
    stamps.local = text;
    return stamps;
}

Timestamps Timestamps::Now() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return At(now);
}

std::string Timestamps::UtcDaysAgo(int days) {
    return utcText(time(nullptr) - static_cast<time_t>(days) * 86400, 0);
}

std::string Timestamps::UtcStartOfToday() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    return utcText(mktime(&t), 0);
}

}  // namespace journal
