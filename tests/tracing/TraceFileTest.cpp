// The day file: its name, banner, time stamps and line breaks, and what happens without a Log
// directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/Workspace.h"
#include "tests/tracing/TraceClock.h"
#include "tracing/BaseDirectory.h"
#include "tracing/CTracing.h"
#include "tracing/TraceLine.h"

using testing_support::ReadFile;
using testing_support::WriteFile;
using tracing_test::FixedClockTest;
using tracing_test::kBanner;
using tracing_test::kStamp;
using tracing_test::SetNow;

namespace {

std::string localDate() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char buf[16];
    strftime(buf, sizeof buf, "%Y_%m_%d", &local);
    return buf;
}

TEST(TraceFile, IsNamedAfterTheLocalDayUnderLog) {
    testing_support::Workspace ws;
    CTracing tracer;
    const std::string before = localDate();
    tracer.Trace("Debut", 1);
    const std::string after = localDate();

    const std::string date = tracer.LogFilePath().substr(4, 10);
    EXPECT_TRUE(date == before || date == after) << tracer.LogFilePath();
    EXPECT_EQ(tracer.LogFilePath(), "Log/" + date + ".log");
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}_\d{2}_\d{2})")));
    EXPECT_TRUE(std::filesystem::is_regular_file(ws.dir() + "/Log/" + date + ".log"));
    // The stamp is local time: day/month hour:minute:second.millisecond.
    EXPECT_TRUE(std::regex_match(CTracing::GetTimeStamp(),
                                 std::regex(R"(\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3})")));
}

TEST_F(FixedClockTest, ANewFileGetsTheBannerThenTheEntry) {
    CTracing tracer;
    tracer.Trace("VESKAAPI::", "********** Payment - Debut **********", 255);
    EXPECT_EQ(dayFile(), kBanner + "\r\n" + kStamp + " - ********** Payment - Debut **********");
    EXPECT_EQ(tracer.LogFilePath(), "Log/2017_10_23.log");
    EXPECT_EQ(CTracing::GetDate(), "2017_10_23");
}

struct StampCase {
    int month, day, hour, minute, second, ms;
    const char* stamp;
    const char* date;
};

TEST_F(FixedClockTest, TimeStampsArePaddedDayMonthAndMilliseconds) {
    const StampCase cases[] = {
        {10, 23, 16, 51, 7, 45, "23/10 16:51:07.045", "2017_10_23"},
        {1, 2, 3, 4, 5, 6, "02/01 03:04:05.006", "2017_01_02"},
        {12, 31, 23, 59, 59, 999, "31/12 23:59:59.999", "2017_12_31"},
        {7, 1, 0, 0, 0, 0, "01/07 00:00:00.000", "2017_07_01"},
    };
    for (const auto& c : cases) {
        SetNow(2017, c.month, c.day, c.hour, c.minute, c.second, c.ms);
        EXPECT_EQ(CTracing::GetTimeStamp(), c.stamp);
        EXPECT_EQ(CTracing::GetDate(), c.date);
    }
}

TEST_F(FixedClockTest, MidnightStartsTheNextDaysFile) {
    CTracing tracer;
    SetNow(2017, 10, 23, 23, 59, 59, 999);
    tracer.Trace("avant", 1);
    SetNow(2017, 10, 24, 0, 0, 0, 0);
    tracer.Trace("apres", 1);
    EXPECT_EQ(dayFile("2017_10_23"), kBanner + "\r\n23/10 23:59:59.999 - avant");
    EXPECT_EQ(dayFile("2017_10_24"), kBanner + "\r\n24/10 00:00:00.000 - apres");
}

// The banner goes only into a file shorter than 10 bytes, after what it holds.
TEST_F(FixedClockTest, BannerOnlyIntoAFileShorterThanTenBytes) {
    const struct {
        int size;  // -1: no file
        bool banner;
    } cases[] = {{-1, true}, {0, true}, {1, true}, {9, true}, {10, false}, {200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        testing_support::Workspace own;
        const std::string path = own.dir() + "/Log/2017_10_23.log";
        const std::string existing = c.size < 0 ? "" : std::string(c.size, 'a');
        if (c.size >= 0) WriteFile(path, existing);
        {
            CTracing tracer;
            tracer.Trace("entree", 1);
            tracer.CloseLogFile();  // the next workspace gets a file of its own
        }
        EXPECT_EQ(ReadFile(path),
                  existing + (c.banner ? kBanner : "") + "\r\n" + kStamp + " - entree");
    }
}

TEST_F(FixedClockTest, AFileRemovedBetweenEntriesComesBackWithItsBanner) {
    CTracing tracer;
    tracer.Trace("un", 1);
    ASSERT_EQ(std::remove((ws.dir() + "/Log/2017_10_23.log").c_str()), 0);
    tracer.Trace("deux", 1);
    EXPECT_EQ(dayFile(), kBanner + "\r\n" + kStamp + " - deux");
}

TEST_F(FixedClockTest, RawTextContinuesTheLine) {
    CTracing tracer;
    tracer.SetTraceMode(16);
    tracer.TraceRaw("debut brut", 16);  // the first write of a new file: right after the banner
    tracer.Trace("CRS232::", "Receive - Header : ", 16);
    tracer.TraceRaw("DLEDLE", 16);
    tracer.TraceRaw("DLE", 16);
    tracer.TraceRaw("filtre", 8);
    tracer.SetTraceMode(255);  // the prefix bit plays no part in raw text
    tracer.TraceRaw("IX", 16);
    EXPECT_EQ(dayFile(), kBanner + "debut brut\r\n" + kStamp + " - Receive - Header : DLEDLEDLEIX");
}

// Every line feed of the library's own texts is stored as CR LF; in a value from outside, line
// feeds and carriage returns are escaped, so that the value stays on its entry's line.
TEST_F(FixedClockTest, EveryLineFeedBecomesCrLf) {
    const struct {
        const char* message;
        const char* detail;
        const char* stored;
    } cases[] = {
        {"a\nb", "", "a\r\nb"},
        {"Trame : ", "x\ny\n", "Trame : x\\ny\\n"},
        {"Trame : ", "x\r\ny", "Trame : x\\r\\ny"},
        {"\n\n", "", "\r\n\r\n"},
        {"deja\r\n", "", "deja\\r\r\n"},
        {"sans saut", "", "sans saut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        testing_support::Workspace own;
        {
            CTracing tracer;
            tracer.Trace("P::", c.message, c.detail, 1);
            tracer.CloseLogFile();
        }
        EXPECT_EQ(ReadFile(own.dir() + "/Log/2017_10_23.log"),
                  kBanner + "\r\n" + kStamp + " - " + c.stored);
    }
}

TEST_F(FixedClockTest, AMessageEndingInALineFeedLeavesAnEmptyLine) {
    CTracing tracer;
    tracer.Trace("-------------------- Payment - Fin --------------------\n", 255);
    tracer.Trace("suite", 255);
    EXPECT_EQ(dayFile(), kBanner + "\r\n" + kStamp +
                             " - -------------------- Payment - Fin --------------------\r\n\r\n" +
                             kStamp + " - suite");
}

// A line held across midnight goes whole, escapes and all, to the day of its first piece; the
// entry after it to the new day's file, and back again when the clock is set back.
TEST_F(FixedClockTest, AHeldLineAcrossMidnightStaysInTheDayItBegan) {
    CTracing tracer;
    tracer.SetTraceMode(16);
    SetNow(2017, 10, 23, 23, 59, 59, 999);
    {
        tracing::TraceLine line;
        tracer.Trace("CRS232::", "Receive - ", "a\r\n\\b", 16);
        SetNow(2017, 10, 24, 0, 0, 0, 1);
        tracer.TraceRaw(std::string("\x01") + "4970100000000006\n", 16);
    }
    tracer.Trace("apres", 16);
    SetNow(2017, 10, 23, 23, 59, 59, 999);
    tracer.Trace("avant\x7f", 16);
    EXPECT_EQ(dayFile("2017_10_23"),
              kBanner + "\r\n23/10 23:59:59.999 - Receive - a\\r\\n\\\\b\\x01497010******0006\\n" +
                  "\r\n23/10 23:59:59.999 - avant\\x7F");
    EXPECT_EQ(dayFile("2017_10_24"), kBanner + "\r\n24/10 00:00:00.001 - apres");
}

// The directory a host names for Log/ holds the entries from the next one on, and the current
// directory again once the name is taken back.
TEST_F(FixedClockTest, ABaseDirectoryNamedBetweenEntriesTakesTheNextOne) {
    const std::string other = ws.dir() + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((other + "/Log").c_str(), 0700), 0);
    CTracing tracer;
    tracer.Trace("un", 1);
    tracing::SetBaseDirectory(other);
    tracer.Trace("deux", 1);
    EXPECT_EQ(tracer.LogFilePath(), other + "/Log/2017_10_23.log");
    tracing::SetBaseDirectory("");
    tracer.Trace("trois", 1);
    EXPECT_EQ(tracer.LogFilePath(), "Log/2017_10_23.log");
    EXPECT_EQ(dayFile(), kBanner + "\r\n" + kStamp + " - un\r\n" + kStamp + " - trois");
    EXPECT_EQ(ReadFile(other + "/Log/2017_10_23.log"), kBanner + "\r\n" + kStamp + " - deux");
}

// Without a Log directory every entry is lost, silently, and the directory is not created.
TEST(TraceFile, NoLogDirectoryWritesNothingAndSaysNothing) {
    const struct {
        const char* name;
        bool logIsAFile;
    } cases[] = {{"missing", false}, {"a plain file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::Workspace ws(false, true);
        if (c.logIsAFile) WriteFile(ws.dir() + "/Log", "");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        CTracing tracer;
        tracer.SetTraceMode(255);
        tracer.Trace("CRS232::", "CRS232 - OpenPort success. Port Name : ", "/dev/pts/1", 255);
        tracer.Trace("message", 255);
        tracer.TraceRaw("brut", 255);
        EXPECT_EQ(tracer.OpenLogFile(), -1);
        EXPECT_EQ(tracer.CloseLogFile(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        struct stat st {};
        if (c.logIsAFile) {
            ASSERT_EQ(stat((ws.dir() + "/Log").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_size, 0);
        } else {
            EXPECT_NE(stat((ws.dir() + "/Log").c_str(), &st), 0);
        }
    }
}

}  // namespace
