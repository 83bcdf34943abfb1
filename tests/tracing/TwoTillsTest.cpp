// Two till programs, each with its own terminal, tracing every level into one day's file: each
// line of each is whole, none cut by the other's entries.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"
#include "veska_api.h"

using peer::TerminalPeer;
using testing_support::Workspace;

namespace {

// Runs echo tests in a process of its own, in a directory of its own whose Log/ is logDir.
pid_t till(const std::string& logDir, bool ack, int echoTests) {
    return testing_support::ForkCall([&] {
        int status = 1;
        Workspace own(false);
        TerminalPeer term(ack);
        own.configureLine(term.path(), ack ? 1 : 0);
        // The shared folder mounted as its Log/ (a link in its place is refused), in a mount
        // namespace of the child's own.
        const std::string log = own.dir() + "/Log";
        mkdir(log.c_str(), 0755);
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount(logDir.c_str(), log.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            for (int i = 0; i < echoTests; ++i)
                term.serve("F00F", {}, TerminalPeer::result("0000"));
            term.start();
            auto* api = VESKA_ECR_INTERFACE::newAPI(1);
            std::string dc2, dc3;
            for (int i = 0; i < echoTests; ++i) api->EchoTest("", &dc2, &dc3);
            VESKA_ECR_INTERFACE::delAPI(api);
            status = term.finish().empty() ? 0 : 2;
            // Before the workspace is removed, which would empty the shared folder too.
            umount2(log.c_str(), MNT_DETACH);
        }
        return status;
    });
}

bool ended(pid_t pid) {
    return testing_support::WaitChild(pid, 60000) == 0;
}

// The file's lines without their time stamps and with the terminals' paths alike; the banner's
// lines are left out.
std::vector<std::string> lines(const std::string& log) {
    std::vector<std::string> out;
    size_t pos = log.find("\r\n\r\n\r\n");  // the end of the banner
    if (pos == std::string::npos) return out;
    pos += 4;
    while (pos < log.size()) {
        size_t end = log.find("\r\n", pos);
        if (end == std::string::npos) end = log.size();
        static const std::regex pty("/dev/pts/[0-9]+");
        // A wait's figures depend on how long the steps before it took, not on the file.
        static const std::regex wait("Elapsed time : [0-9]+  - Timeout [0-9]+");
        std::string line = std::regex_replace(log.substr(pos, end - pos), pty, "PTY");
        line = std::regex_replace(line, wait, "Elapsed time : N  - Timeout N");
        // "dd/mm hh:mm:ss.mmm - "
        out.push_back(line.size() >= 21 && line.compare(18, 3, " - ") == 0 ? line.substr(21)
                                                                           : "?" + line);
        pos = end + 2;
    }
    return out;
}

class TwoTills : public ::testing::TestWithParam<bool> {};

TEST_P(TwoTills, LeaveNoCutLineInOneDayFile) {
    const bool ack = GetParam();
    constexpr int kEach = 300;
    // The lines one till writes alone.
    std::set<std::string> whole;
    {
        Workspace alone;
        ASSERT_TRUE(ended(till(alone.dir() + "/Log", ack, 2)));
        for (const auto& line : lines(alone.traceText())) whole.insert(line);
    }
    ASSERT_GT(whole.size(), 5u);
    // A terminal slower than the read's wait (a busy machine) adds the whole line that tells of
    // the wait, with the prefix the till's other receive lines have.
    std::set<std::string> waits;
    for (const auto& line : whole)
        if (size_t at = line.find(tracing::text::kReceiveHeader); at != std::string::npos)
            waits.insert(line.substr(0, at) + tracing::text::kWaitingMessage + "PTY");
    ASSERT_FALSE(waits.empty());
    whole.insert(waits.begin(), waits.end());

    Workspace shared;
    // Begun before the tills start, so that both find its banner.
    g_tracer->Trace("Debut", 1);
    g_tracer->CloseLogFile();
    whole.insert("Debut");
    pid_t first = till(shared.dir() + "/Log", ack, kEach);
    pid_t second = till(shared.dir() + "/Log", ack, kEach);
    ASSERT_TRUE(ended(first));
    ASSERT_TRUE(ended(second));
    const std::string log = shared.traceText();
    const std::vector<std::string> all = lines(log);
    size_t cut = 0;
    for (const auto& line : all)
        if (whole.count(line) == 0 && ++cut <= 3) ADD_FAILURE() << "cut line: " << line;
    EXPECT_EQ(cut, 0u) << "of " << all.size() << " lines";
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, TwoTills, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Acknowledged" : "Plain"; });

}  // namespace
