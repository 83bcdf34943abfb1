// A fixed wall clock for the tracer, in UTC, so that file names, time stamps and whole files can
// be compared byte for byte.
#ifndef VESKA_TESTS_TRACING_TRACECLOCK_H
#define VESKA_TESTS_TRACING_TRACECLOCK_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/Workspace.h"
#include "tracing/CTracing.h"

namespace tracing_test {

// The banner of a new day file, as stored.
inline const std::string kBanner =
    "\r\n#              VESKA ECR-EFT API"
    "\r\n#"
    "\r\n#"
    "\r\n#     API Version :   1.1.7 _ 27/02/2017 -> 23/10/2017 16:51"
    "\r\n#     API Firm    :   VESKA"
    "\r\n#     API Author  :   TORVEL"
    "\r\n#"
    "\r\n#"
    "\r\n"
    "\r\n";

inline struct timespec g_now {};

inline void FixedClock(struct timespec* ts) {
    *ts = g_now;
}

// Sets the clock to a UTC date and time.
inline void SetNow(int year, int month, int day, int hour, int minute, int second, int ms) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    g_now.tv_sec = timegm(&t);
    g_now.tv_nsec = static_cast<long>(ms) * 1000000L;
}

// 23 October 2017, 16:51:07.045: the entries' stamp is "23/10 16:51:07.045".
class FixedClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        SetNow(2017, 10, 23, 16, 51, 7, 45);
        SetTraceClock(FixedClock);
    }
    void TearDown() override { SetTraceClock(nullptr); }

    std::string dayFile(const std::string& date = "2017_10_23") const {
        return testing_support::ReadFile(ws.dir() + "/Log/" + date + ".log");
    }
    bool dayFileExists(const std::string& date = "2017_10_23") const {
        return access((ws.dir() + "/Log/" + date + ".log").c_str(), F_OK) == 0;
    }

    testing_support::Workspace ws;
};

inline const std::string kStamp = "23/10 16:51:07.045";

}  // namespace tracing_test

#endif
