// The tracer keeps the day's file open between entries. The file on disk must still be what
// opening it for every entry gives: complete after each entry, and a new file, with its banner,
// once log rotation or anyone else has moved the old one away.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/Workspace.h"
#include "tests/tracing/TraceClock.h"
#include "tracing/CTracing.h"

using testing_support::ReadFile;
using testing_support::Workspace;
using tracing_test::FixedClockTest;
using tracing_test::kBanner;
using tracing_test::kStamp;

namespace {

// These tests share g_tracer, which the fixture does not create, so a file it holds open could
// outlast a test. TearDown closes it before the base class gives up the fixed clock and while the
// test's workspace still exists.
class KeptOpenFile : public FixedClockTest {
  protected:
    void TearDown() override {
        g_tracer->CloseLogFile();
        FixedClockTest::TearDown();
    }
    std::string path() const { return ws.dir() + "/Log/2017_10_23.log"; }
    // An entry begins with its line break and has none at the end, which is why a raw piece can be
    // added directly behind it.
    static std::string entry(const std::string& text) { return "\r\n" + kStamp + " - " + text; }
};

TEST_F(KeptOpenFile, EveryEntryIsOnDiskWhenTheCallReturns) {
    g_tracer->Trace("first", 1);
    EXPECT_EQ(dayFile(), kBanner + entry("first"));
    g_tracer->TraceRaw("+raw", 1);
    EXPECT_EQ(dayFile(), kBanner + entry("first+raw"));
}

TEST_F(KeptOpenFile, ARenamedFileKeepsItsEntriesAndANewOneTakesTheNext) {
    g_tracer->Trace("before", 1);
    // The tracer's open file follows the rename, so without a fresh look at the path "after" would
    // land in the .1 file.
    ASSERT_EQ(std::rename(path().c_str(), (path() + ".1").c_str()), 0);
    g_tracer->Trace("after", 1);
    EXPECT_EQ(ReadFile(path() + ".1"), kBanner + entry("before"));
    EXPECT_EQ(dayFile(), kBanner + entry("after"));
}

TEST_F(KeptOpenFile, AFileReplacedUnderTheSameNameTakesTheNextEntry) {
    g_tracer->Trace("before", 1);
    ASSERT_EQ(std::remove(path().c_str()), 0);
    // The name is the same but the file is another one. It is not empty, so no banner is added.
    testing_support::WriteFile(path(), "written by another program\r\n");
    g_tracer->Trace("after", 1);
    EXPECT_EQ(dayFile(), "written by another program\r\n" + entry("after"));
}

TEST_F(KeptOpenFile, AFileCutShortInPlaceGetsTheBannerAgain) {
    g_tracer->Trace("before", 1);
    // Here the file stays the same and only its size drops to 0, so comparing the file's identity
    // alone would miss it.
    ASSERT_EQ(truncate(path().c_str(), 0), 0);
    g_tracer->Trace("after", 1);
    EXPECT_EQ(dayFile(), kBanner + entry("after"));
}

TEST_F(KeptOpenFile, EntriesFollowTheWorkingDirectory) {
    g_tracer->Trace("here", 1);
    Workspace other;  // now the working directory
    g_tracer->Trace("there", 1);
    EXPECT_EQ(dayFile(), kBanner + entry("here"));
    EXPECT_EQ(ReadFile(other.dir() + "/Log/2017_10_23.log"), kBanner + entry("there"));
}

TEST_F(KeptOpenFile, EntriesAreLostWhileTheLogDirectoryIsGoneAndWrittenOnceItIsBack) {
    g_tracer->Trace("one", 1);
    const std::string log = ws.dir() + "/Log";
    ASSERT_EQ(std::remove(path().c_str()), 0);
    ASSERT_EQ(rmdir(log.c_str()), 0);
    // This entry is dropped, not kept for later: once the folder is back, the new file holds the
    // banner and "two" only.
    g_tracer->Trace("lost", 1);
    EXPECT_EQ(g_tracer->OpenLogFile(), -1);
    ASSERT_EQ(mkdir(log.c_str(), 0755), 0);
    g_tracer->Trace("two", 1);
    EXPECT_EQ(dayFile(), kBanner + entry("two"));
}

}  // namespace
