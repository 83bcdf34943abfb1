// veska-trace as a shop's support person runs it.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"
#include "tests/trace/TraceSession.h"

namespace {

using testing_support::ProgramResult;

// The tests share one trace of a standard day, made once for the suite. They must not change it: a
// test that needs another file name writes a copy.
class CommandLine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The workspace comes first, since file() builds its path from it.
        ws_ = new testing_support::Workspace();
        testing_support::WriteFile(file(), tracetest::RunStandardDay(255, true).trace);
    }
    static void TearDownTestSuite() {
        delete ws_;
        ws_ = nullptr;
    }
    static std::string file() { return ws_->dir() + "/day.log"; }
    static ProgramResult tool(std::vector<std::string> args) {
        args.insert(args.begin(), VESKA_TRACE_BIN);
        return testing_support::RunProgram(args);
    }
    static testing_support::Workspace* ws_;
};
testing_support::Workspace* CommandLine::ws_ = nullptr;

TEST_F(CommandLine, ExitStatusSaysWhatWentWrong) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;  // on standard error
    };
    // Status 2 stands for a command line that makes no sense, 3 for a file that cannot be opened,
    // and 1 for a sound request that matches no operation. So 25:61 gives 2, being no time at all,
    // while 03:00 gives 1.
    const Case cases[] = {
        {{}, 2, "FILE is required"},
        {{"/nonexistent/day.log"}, 3, "No such file"},
        {{file(), "--operation", "9"}, 1, "no operation 9"},
        {{file(), "--at", "03:00"}, 1, "no operation runs at 03:00"},
        {{file(), "--at", "25:61"}, 2, "HH:MM"},
        {{file(), "--operation", "1", "--at", "10:00"}, 2, "not both"},
        {{file(), "--scenario"}, 2, "--operation N"},
        {{file(), "--json", "--html"}, 2, "excludes"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ProgramResult o = tool(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // A failed run must not print operations as well; "#1" is how the text output heads the
        // first one.
        EXPECT_EQ(o.out.find("#1"), std::string::npos);
    }
    // Help that was asked for is a success and goes to standard output, unlike the usage errors
    // above.
    ProgramResult help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--scenario"), std::string::npos);
}

TEST_F(CommandLine, TextShowsEachOperationAndItsResult) {
    ProgramResult o = tool({file()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    for (const char* part : {"#1 Payment (F003)", "result: 0000  Processus bien execute.",
                             "display callback  0020=\"Carte\"", "#3 CloseSession (F009)",
                             "result: 1068", "AK  FF1 F009", "#4 TransactStatus (F00E)",
                             "no message from the terminal within the response time-out"})
        EXPECT_NE(o.out.find(part), std::string::npos) << part;
}

TEST_F(CommandLine, JsonLinesHoldTheSameAndOneOperationCanBePicked) {
    ProgramResult o = tool({file(), "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::vector<nlohmann::json> objects;
    // parse throws on a line that is not complete JSON, so this loop also checks that no object is
    // spread over several lines.
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    // One line for the day and one for each of its four operations. With the day at 0, an
    // operation's place in the vector equals its index, which counts from 1.
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0]["kind"], "day");
    EXPECT_EQ(objects[0]["operations"], 4);
    // The results in the order of the day; codes starts at 0, hence i - 1 below.
    const char* codes[] = {"0000", "0000", "1068", "106B"};
    for (size_t i = 1; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]["kind"], "operation");
        EXPECT_EQ(objects[i]["index"], i);
        EXPECT_EQ(objects[i]["result"]["code"], codes[i - 1]);
        EXPECT_EQ(objects[i]["dialogue"], "acknowledged");
    }
    const auto& first = objects[1]["steps"][0];
    EXPECT_EQ(first["kind"], "frame");
    EXPECT_EQ(first["dir"], "ecr_to_tpe");
    EXPECT_EQ(first["type"], "IX");
    EXPECT_EQ(first["container"]["items"][0]["tag"], "0004");
    EXPECT_EQ(first["container"]["items"][0]["value"], " 100");

    // A file not named by its day: the time stamps have no year ("--mm-ddThh:mm:ss.mmm").
    const std::string start = objects[1]["start"].get<std::string>();
    // "--mm-dd" takes 7 characters, the T one and "hh:mm:ss.mmm" 12, which makes 20.
    ASSERT_EQ(start.size(), 20u) << start;
    EXPECT_EQ(start.substr(0, 2), "--");
    EXPECT_EQ(start[7], 'T');
    // The first 8 characters, "--mm-ddT", are the date: the step must carry the same day as its
    // operation.
    EXPECT_EQ(objects[1]["steps"][0]["at"].get<std::string>().substr(0, 8), start.substr(0, 8));

    // --at the minute of the payment: the payment alone.
    std::string at = start.substr(8, 5);
    // The hour and minute start right after the T, at position 8, and are 5 characters long.
    ProgramResult one = tool({file(), "--json", "--at", at});
    ASSERT_EQ(one.status, 0) << one.err;
    // Two line ends: the day's line still comes first, then the one operation picked.
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 2);
    EXPECT_NE(one.out.find("\"name\":\"Payment\""), std::string::npos);
}

// The library names the file after its day: the year of every time stamp comes from there,
// the year before for December stamps in a January file.
TEST_F(CommandLine, JsonTimeStampsTakeTheYearFromTheFileName) {
    // Read as binary, so that the copies written below keep the line ends of the original.
    std::ifstream in(file(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string trace = bytes.str();
    // The first operation's start line: "dd/mm hh:mm:ss.mmm - ********** ...".
    const size_t opening = trace.find("********** ");
    ASSERT_NE(opening, std::string::npos);
    // Steps back from the asterisks to the start of their line, where the day is at 0, the slash
    // at 2 and the month at 3.
    const size_t line = trace.rfind('\n', opening) + 1;
    ASSERT_EQ(trace[line + 2], '/');
    // The month is taken from the trace, so the expected years hold whenever the day was run. With
    // month 12 the file of 1 January 2027 must give 2026; with month 03 it gives 2027.
    const std::string month = trace.substr(line + 3, 2);
    for (const auto& [name, year] : std::vector<std::pair<std::string, std::string>>{
             {"2026_" + month + "_18.log", "2026"},
             {"2027_01_01.log", month == "12" ? "2026" : "2027"}}) {
        SCOPED_TRACE(name);
        const std::string path = ws_->dir() + "/" + name;
        testing_support::WriteFile(path, trace);
        ProgramResult o = tool({path, "--json", "--operation", "1"});
        ASSERT_EQ(o.status, 0) << o.err;
        // Skips the day's line. What remains must be a single object, since parse refuses a second
        // one behind it.
        const nlohmann::json op = nlohmann::json::parse(o.out.substr(o.out.find('\n') + 1));
        const std::string start = op["start"].get<std::string>();
        EXPECT_EQ(start.substr(0, 5), year + "-") << start;
        EXPECT_EQ(start.substr(5, 2), month) << start;
        // With a four-digit year the date is 10 characters long, so the T moves from position 7 to
        // 10.
        EXPECT_EQ(start[10], 'T') << start;
        EXPECT_EQ(op["steps"][0]["at"].get<std::string>().substr(0, 5), year + "-");
    }
}

}  // namespace
