// A day's file planted by someone else: a link to another file or folder, a fifo, a device, a
// file of another user. The tracer writes nothing through it, never blocks, tells it once on
// standard error, and never fails its caller. A write that fails is told once as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/support/Workspace.h"
#include "tracing/CTracing.h"

using testing_support::ReadFile;
using testing_support::Workspace;
using testing_support::WriteFile;

namespace {

// One row per kind of planted file. The single test body calls plant before the tracer's first
// entry, then expects told, word for word, as the reason given in the refusal message.
struct HostileCase {
    const char* name;
    // Plants the day's file at path; returns false when this machine cannot arrange it.
    std::function<bool(const std::string& dir, const std::string& path)> plant;
    const char* told;  // how standard error names it
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

const HostileCase kHostile[] = {
    {"LinkToAFile",
     [](const std::string& dir, const std::string& path) {
         // The link's target is a real file with known content, so the test can compare it before
         // and after and notice anything written through the link.
         WriteFile(dir + "/script.sh", "#!/bin/sh\n");
         return symlink((dir + "/script.sh").c_str(), path.c_str()) == 0;
     },
     "a symbolic link"},
    {"LinkToAFolder",
     [](const std::string& dir, const std::string& path) {
         mkdir((dir + "/elsewhere").c_str(), 0755);
         return symlink((dir + "/elsewhere").c_str(), path.c_str()) == 0;
     },
     "a symbolic link"},
    {"LinkToDevFull",
     [](const std::string&, const std::string& path) {
         // On Linux /dev/full can be opened but fails every write for lack of space. The message
         // must still name the link, which shows that the refusal comes before any write.
         return symlink("/dev/full", path.c_str()) == 0;
     },
     "a symbolic link"},
    {"Folder",
     [](const std::string&, const std::string& path) { return mkdir(path.c_str(), 0755) == 0; },
     "a directory"},
    {"FifoWithoutReader",
     [](const std::string&, const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; },
     "a fifo"},
    {"FifoWithAReader",
     [](const std::string&, const std::string& path) {
         // With a reader present, even a non-blocking open for writing succeeds, so the refusal
         // has to come from the kind of file and not from a failed open. O_NONBLOCK lets the
         // reader's own open return without waiting for a writer.
         if (mkfifo(path.c_str(), 0600) != 0) return false;
         // Kept open for the life of the test process: a writer would get through.
         return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) >= 0;
     },
     "a fifo"},
    {"HardLinkToAnotherFile",
     [](const std::string& dir, const std::string& path) {
         // A hard link looks like any regular file of this user; only its link count, 2 here,
         // tells that the same content has another name.
         WriteFile(dir + "/script.sh", "#!/bin/sh\n");
         return link((dir + "/script.sh").c_str(), path.c_str()) == 0;
     },
     "a file with more than one hard link"},
    {"AnotherUsersFile",
     [](const std::string&, const std::string& path) {
         // Without root the && stops before chown and plant returns false, so the test is skipped;
         // the file already written goes unused.
         WriteFile(path, "\r\n# someone else's file\r\n");
         // Only root can give a file away.
         return geteuid() == 0 && chown(path.c_str(), 65534, 65534) == 0;
     },
     "owned by another user"},
};

class HostileDayFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileDayFile, NothingIsWrittenThroughItAndItIsToldOnce) {
    const HostileCase& c = GetParam();
    Workspace ws;
    const std::string path = ws.tracePath();
    // Some rows depend on the machine or on the user's rights, so a failed plant is a skip and not
    // a failure.
    if (!c.plant(ws.dir(), path)) GTEST_SKIP() << "cannot be arranged here";
    struct stat before {};
    // lstat looks at the link itself; stat would follow it and describe the target instead.
    lstat(path.c_str(), &before);
    const std::string scriptBefore = ReadFile(ws.dir() + "/script.sh");

    CTracing tracer;
    ::testing::internal::CaptureStderr();
    // Three calls, two entries and a raw piece, meet the same refused file, yet the exact
    // comparison of standard error below allows a single message.
    tracer.Trace("VESKAAPI::", "********** Payment - Debut **********", 255);
    tracer.TraceRaw("touch pwned;#", 255);
    tracer.Trace("VESKAAPI::", "-------------------- Payment - Fin --------------------\n", 255);
    const std::string told = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(told, "Trace file Log/" + CTracing::GetDate() + ".log refused: " + c.told +
                        ". Its trace entries are lost.\n");
    struct stat after {};
    lstat(path.c_str(), &after);
    // The mode holds the file type as well as the permissions, so this also fails if the tracer
    // replaces the planted link, folder or fifo with a regular file.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(ReadFile(ws.dir() + "/script.sh"), scriptBefore);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Files, HostileDayFile, ::testing::ValuesIn(kHostile),
                         [](const auto& test) { return std::string(test.param.name); });

// The folder of the day's files itself a link: nothing is made where it points.
TEST(HostileDayFile, ALinkAsTheFolderIsRefusedAndToldOnce) {
    Workspace ws;
    const std::string elsewhere = ws.dir() + "/elsewhere";
    mkdir(elsewhere.c_str(), 0755);
    const std::string log = ws.dir() + "/Log";
    // The real folder has to go before a link can take its name. If rmdir fails, symlink finds the
    // name taken and the assertion below stops the test.
    rmdir(log.c_str());
    ASSERT_EQ(symlink(elsewhere.c_str(), log.c_str()), 0);
    CTracing tracer;
    ::testing::internal::CaptureStderr();
    tracer.Trace("VESKAAPI::", "********** Payment - Debut **********", 255);
    tracer.Trace("VESKAAPI::", "-------------------- Payment - Fin --------------------\n", 255);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Trace file Log/" + CTracing::GetDate() +
                  ".log refused: its folder is a symbolic link. Its trace entries are lost.\n");
    // The name is looked up in the folder the link points to, where a tracer following the link
    // would have made the day's file.
    EXPECT_NE(access((elsewhere + "/" + CTracing::GetDate() + ".log").c_str(), F_OK), 0);
}

TEST(TraceFileMode, ANewFileIsForItsUserAndGroupOnly) {
    // The expected mode is 0640 less the umask's bits: 022 and 0 both leave 0640, and 077 leaves
    // 0600.
    for (mode_t umaskValue : {022, 0, 077}) {
        Workspace ws;
        const mode_t old = umask(umaskValue);
        CTracing tracer;
        tracer.Trace("Debut", 255);
        // The umask belongs to the whole process, so it is put back before an assertion can leave
        // the test early.
        umask(old);
        struct stat st {};
        ASSERT_EQ(stat(ws.tracePath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640 & ~umaskValue) << std::oct << umaskValue;
        tracer.CloseLogFile();
    }
}

TEST(TraceFileMode, AFileReplacedByALinkBetweenEntriesIsRefused) {
    Workspace ws;
    CTracing tracer;
    tracer.Trace("first", 255);
    WriteFile(ws.dir() + "/other", "x");
    // A rename leaves an already open file attached to its content, now called kept.log. The
    // second entry must therefore reach neither that file nor the link's target, and both are
    // checked below.
    ASSERT_EQ(std::rename(ws.tracePath().c_str(), (ws.dir() + "/kept.log").c_str()), 0);
    ASSERT_EQ(symlink((ws.dir() + "/other").c_str(), ws.tracePath().c_str()), 0);
    ::testing::internal::CaptureStderr();
    tracer.Trace("second", 255);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("refused: a symbolic link"),
              std::string::npos);
    EXPECT_EQ(ReadFile(ws.dir() + "/other"), "x");
    EXPECT_EQ(ReadFile(ws.dir() + "/kept.log").find("second"), std::string::npos);
}

TEST(TraceWriteFailure, IsToldOnceAndTheCallerGoesOn) {
    Workspace ws;
    CTracing tracer;
    tracer.Trace("first", 255);
    struct stat st {};
    ASSERT_EQ(stat(ws.tracePath().c_str(), &st), 0);
    // The file may grow no more, as on a full file system: every write fails.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit limit = old;
    // With the limit at the file's present size, any write past its end fails with EFBIG, "File
    // too large". SIGXFSZ is ignored because its default action would end the process. Only the
    // soft limit is lowered, so it can be raised again without special rights.
    limit.rlim_cur = static_cast<rlim_t>(st.st_size);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ::testing::internal::CaptureStderr();
    tracer.Trace("second", 255);
    tracer.Trace("third", 255);
    const std::string told = ::testing::internal::GetCapturedStderr();
    // The limit holds for every file the process writes, so it is lifted before the checks and the
    // next entry.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(told, "Trace file " + ws.tracePath() +
                        " cannot be written: File too large. Trace entries are lost.\n");
    // A failed write does not stop the tracer for good: once the file can grow again the next
    // entry is stored, while "second" is dropped and not written late.
    tracer.Trace("fourth", 255);
    const std::string text = ws.traceText();
    EXPECT_EQ(text.find("second"), std::string::npos);
    EXPECT_NE(text.find("fourth"), std::string::npos);
}

}  // namespace
