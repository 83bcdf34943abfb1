// veska-trace as a shop's support person runs it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/Workspace.h"
#include "tests/trace/Process.h"
#include "tests/trace/TraceSession.h"

namespace {

using tracetest::Outcome;

class CommandLine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ws_ = new testing_support::Workspace();
        testing_support::WriteFile(file(), tracetest::RunStandardDay(255, true).trace);
    }
    static void TearDownTestSuite() {
        delete ws_;
        ws_ = nullptr;
    }
    static std::string file() { return ws_->dir() + "/day.log"; }
    static Outcome tool(std::vector<std::string> args) {
        args.insert(args.begin(), VESKA_TRACE_BIN);
        return tracetest::Run(args);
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
    const Case cases[] = {
        {{}, 1, "FILE is required"},
        {{"/nonexistent/day.log"}, 2, "No such file"},
        {{file(), "--operation", "9"}, 3, "no operation 9"},
        {{file(), "--at", "03:00"}, 3, "no operation runs at 03:00"},
        {{file(), "--at", "25:61"}, 1, "HH:MM"},
        {{file(), "--operation", "1", "--at", "10:00"}, 1, "not both"},
        {{file(), "--scenario"}, 1, "--operation N"},
        {{file(), "--json", "--html"}, 1, "excludes"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Outcome o = tool(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("#1"), std::string::npos);
    }
    Outcome help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--scenario"), std::string::npos);
}

TEST_F(CommandLine, TextShowsEachOperationAndItsResult) {
    Outcome o = tool({file()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    for (const char* part : {"#1 Payment (F003)", "result: 0000  Processus bien execute.",
                             "display callback  0020=\"Carte\"", "#3 CloseSession (F009)",
                             "result: 1068", "NK  F01 F009", "#4 TransactStatus (F00E)",
                             "no message from the terminal within the response time-out"})
        EXPECT_NE(o.out.find(part), std::string::npos) << part;
}

TEST_F(CommandLine, JsonLinesHoldTheSameAndOneOperationCanBePicked) {
    Outcome o = tool({file(), "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0]["kind"], "day");
    EXPECT_EQ(objects[0]["operations"], 4);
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

    // --at the minute of the payment: the payment alone.
    std::string at = objects[1]["start"].get<std::string>().substr(6, 5);
    Outcome one = tool({file(), "--json", "--at", at});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 2);
    EXPECT_NE(one.out.find("\"name\":\"Payment\""), std::string::npos);
}

}  // namespace
