// The HTML page in a real browser: Debian's chromium, headless, draws one diagram per
// operation from the page alone, without a script error.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"
#include "tests/trace/TraceSession.h"

using testing_support::ProgramResult;
using testing_support::RunProgram;

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

std::vector<std::string> chromium(const std::string& profile, std::vector<std::string> args) {
    std::vector<std::string> argv = {kChromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile};
    // The browser's own sandbox refuses to run as root.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

TEST(Browser, DrawsOneDiagramPerOperationWithoutErrors) {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed (scripts/setup)";
    testing_support::Workspace ws;
    const std::string log = ws.dir() + "/day.log", page = ws.dir() + "/day.html";
    testing_support::WriteFile(log, tracetest::RunStandardDay(255, true).trace);
    ProgramResult html = RunProgram({VESKA_TRACE_BIN, "--html", log});
    ASSERT_EQ(html.status, 0) << html.err;
    testing_support::WriteFile(page, html.out);

    // Nothing is fetched: the only address in the page is the SVG namespace.
    EXPECT_EQ(count(html.out, "http"), count(html.out, "http://www.w3.org/2000/svg"));
    EXPECT_EQ(count(html.out, "<link"), 0u);
    EXPECT_EQ(count(html.out, " src="), 0u);

    ProgramResult dom =
        RunProgram(chromium(ws.dir() + "/profile", {"--dump-dom", "file://" + page}), 60000);
    ASSERT_EQ(dom.status, 0) << dom.err;
    // The page's script marks its body once it has drawn everything, or with the error.
    const size_t bodyAt = dom.out.find("<body");
    ASSERT_NE(bodyAt, std::string::npos) << dom.out.substr(0, 2000);
    const std::string body = dom.out.substr(bodyAt, dom.out.find('>', bodyAt) - bodyAt);
    EXPECT_NE(body.find("data-ready=\"4\""), std::string::npos) << body;
    EXPECT_NE(body.find("data-diagrams=\"4\""), std::string::npos) << body;
    EXPECT_EQ(body.find("data-error"), std::string::npos) << body;
    EXPECT_EQ(count(dom.out, "<svg class=\"diagram\""), 4u);
    // The refusal and the time-out are drawn.
    EXPECT_NE(dom.out.find("t-NK"), std::string::npos);
    EXPECT_NE(dom.out.find("no message from the terminal within the response time-out"),
              std::string::npos);

    const std::string shot = ws.dir() + "/day.png";
    ProgramResult picture =
        RunProgram(chromium(ws.dir() + "/profile2",
                            {"--screenshot=" + shot, "--window-size=1100,2400", "file://" + page}),
                   60000);
    ASSERT_EQ(picture.status, 0) << picture.err;
    const std::string png = testing_support::ReadFile(shot);
    ASSERT_GT(png.size(), 10000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
