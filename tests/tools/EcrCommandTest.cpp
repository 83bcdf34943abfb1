// veska-ecr as scripts use it: exit statuses, the JSON report, the answers to input requests,
// against the simulator on a real pty.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/Workspace.h"
#include "tests/tools/ToolProcess.h"
#include "veska_version.h"

namespace {

using nlohmann::json;
using tools_test::RunResult;
using tools_test::RunTool;
using tools_test::Simulator;
using tools_test::WriteScenario;

// A working directory whose COM1 is a running simulator.
class EcrCommand : public testing::Test {
  protected:
    // The simulator starts first because its pty's path is known only then, and the configuration
    // needs it. A failed ASSERT leaves start() alone, not the test that called it.
    void start(const std::vector<std::string>& args, bool ack = false) {
        sim_ = std::make_unique<Simulator>(args);
        ASSERT_FALSE(sim_->path().empty()) << sim_->log();
        ws_.writeConfig(tools_test::LineConfig(sim_->path(), ack));
    }

    RunResult ecr(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--dir", ws_.dir()});
        return RunTool(VESKA_ECR, args, 20000, input);
    }

    // All of standard output has to be one JSON document: parse throws on other text before or
    // after it. The failure is then recorded and a null value returned, so the caller goes on to
    // its own checks.
    static json Report(const RunResult& r) {
        try {
            return json::parse(r.out);
        } catch (const json::exception& e) {
            ADD_FAILURE() << "not one JSON object: " << e.what() << "\n" << r.out;
            return json();
        }
    }

    // Members are destroyed in reverse order: sim_ goes first, while ws_ and its directory still
    // exist.
    testing_support::Workspace ws_;
    std::unique_ptr<Simulator> sim_;
};

TEST_F(EcrCommand, PaymentReportsDisplayReceiptAndResultAsJson) {
    start({"--pty"});
    // PayMent comes back as Payment below: the operation is matched without regard to case. 1250
    // is in cents and prints as 12,50 on the receipt.
    RunResult r = ecr({"PayMent", "--item", "0004=1250", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    json j = Report(r);
    EXPECT_EQ(j["kind"], "operation");
    EXPECT_EQ(j["name"], "Payment");
    EXPECT_EQ(j["fct"], "F003");
    // Tag 0004, length 0004, value 1250. The result item below reads the same way: 0008, 0004,
    // 0000.
    EXPECT_EQ(j["request"], "000400041250");
    EXPECT_EQ(
        j["result"],
        json({{"item", "000800040000"}, {"code", "0000"}, {"message", "Processus bien execute."}}));
    EXPECT_EQ(j["display"], json({"Inserez carte", "Code ?"}));
    EXPECT_EQ(j["receipt"].size(), 9u);
    EXPECT_EQ(j["receipt"][5], "MONTANT 12,50 EUR");
    EXPECT_EQ(j["items"][0], json({{"tag", "000B"}, {"value", "0000"}}));
    EXPECT_GE(j["duration_ms"].get<int>(), 0);
    EXPECT_EQ(j["cause"], json::array());
    EXPECT_NE(j["trace"].get<std::string>().find("/Log/"), std::string::npos);
    EXPECT_EQ(j["exit_status"], 0);
}

TEST_F(EcrCommand, TextReportShowsTheResultMessageAndGroups) {
    start({"--pty"});
    ASSERT_EQ(ecr({"payment", "--item", "0004=500"}).status, 0);
    RunResult r = ecr({"translog"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("result    0000  Processus bien execute."), std::string::npos) << r.out;
    // A group prints as its bare tag, and its items follow two columns further in.
    EXPECT_NE(r.out.find("          A001\n            0016 = \"000001\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("elapsed   "), std::string::npos);
}

TEST_F(EcrCommand, TerminalCodeOtherThanSuccessExitsOne) {
    // F003 is the payment's function code. Its only step here is a final answer of 1053: the
    // terminal did reply, so the status is 1 and not 3.
    const std::string file = WriteScenario(
        "refused.json", R"({"functions": {"F003": {"steps": [{"final": {"result": "1053"}}]}}})");
    start({"--pty", "--scenario", file});
    RunResult r = ecr({"--json", "payment"});
    EXPECT_EQ(r.status, 1);
    json j = Report(r);
    EXPECT_EQ(j["result"]["code"], "1053");
    EXPECT_EQ(j["result"]["message"], "Carte illisible ou invalide.");
    EXPECT_EQ(j["exit_status"], 1);
}

TEST_F(EcrCommand, AnswersInputRequestsWithItem0022) {
    // Each expected answer is tag 0022, a 4-digit length and the digits typed: 100 gives 0022 0003
    // 100, and 50 gives 0022 0002 50.
    const std::string file = WriteScenario("input.json", R"({"functions": {"F003": {"steps": [
        {"input": "Montant ?", "expect": "00220003100"},
        {"input": "Pourboire ?", "expect": "0022000250"},
        {"final": {"result": "0000"}}]}}})");
    // --count 1 lets the simulator end after this one payment, so that the wait at the end has an
    // exit status to check.
    start({"--pty", "--scenario", file, "--count", "1"});
    // The first answer from --input, the second from standard input.
    RunResult r = ecr({"payment", "--input", "100", "--json"}, "50\n");
    EXPECT_EQ(r.status, 0) << r.err;
    json j = Report(r);
    ASSERT_EQ(j["inputs"].size(), 2u);
    EXPECT_EQ(j["inputs"][0]["prompt"], json({"Montant ?"}));
    EXPECT_EQ(j["inputs"][1]["answer"],
              "00220002"
              "50");
    // The simulator checked both answers against the scenario.
    EXPECT_EQ(sim_->wait(5000), 0) << sim_->log();
}

// Abort brings back no result code, so an empty code has to count as success there, while signoff
// reports 0000.
TEST_F(EcrCommand, AbortSucceedsWithoutResultAndSignOffTakesTheResponseCode) {
    start({"--pty"});
    RunResult abort = ecr({"abort", "--json"});
    EXPECT_EQ(abort.status, 0) << abort.err;
    EXPECT_EQ(Report(abort)["result"]["code"], "");
    RunResult signOff = ecr({"signoff", "--json"});
    EXPECT_EQ(signOff.status, 0);
    EXPECT_EQ(Report(signOff)["result"]["code"], "0000");
}

// What a script reads from the exit status: 0 approved, 1 the terminal said no, 3 the library
// could not complete (then the text names the cause and the doctor).
struct Ending {
    // Becomes part of the gtest name, so it may hold only letters, digits and underscores and must
    // differ from the other cases.
    const char* name;
    const char* scenario;  // "" for the friendly terminal
    std::vector<std::string> args;
    int status;
    const char* code;
};

// gtest finds this by argument-dependent lookup and prints the name in place of the struct's
// bytes.
void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class EcrOutcome : public EcrCommand, public testing::WithParamInterface<Ending> {};

// Runs the operation twice against one simulator, first with --json and then as text, and expects
// the same exit status from both. The scenario therefore has to give the same answer to a second
// request.
TEST_P(EcrOutcome, ExitStatusFollowsWhoEndedTheOperation) {
    const Ending& e = GetParam();
    std::vector<std::string> sim = {"--pty"};
    if (*e.scenario != '\0') sim = {"--pty", "--scenario", WriteScenario("s.json", e.scenario)};
    start(sim);
    std::vector<std::string> args = e.args;
    args.push_back("--json");
    RunResult r = ecr(args);
    EXPECT_EQ(r.status, e.status) << r.out << r.err;
    json j = Report(r);
    EXPECT_EQ(j["result"]["code"], e.code);
    EXPECT_EQ(j["exit_status"], e.status);
    // With --json the hint goes to standard error, which keeps standard output a single object;
    // the text run below prints it on standard output. In both it must appear for status 3 and
    // stay out otherwise.
    const bool hinted = r.err.find("run: veska-ecr doctor") != std::string::npos;
    EXPECT_EQ(hinted, e.status == 3) << r.err;

    RunResult text = ecr(e.args);
    EXPECT_EQ(text.status, e.status) << text.out;
    EXPECT_EQ(text.out.find("run: veska-ecr doctor") != std::string::npos, e.status == 3)
        << text.out;
}

// The code decides between 1 and 3: 1053 and 1062 are the terminal's refusals, while 106C gives 3
// although it too arrives as a final answer, like the 106B of a terminal that stays silent. F003,
// F002 and F00F are the functions behind payment, opensession and echotest.
INSTANTIATE_TEST_SUITE_P(
    Cases, EcrOutcome,
    testing::Values(Ending{"approved", "", {"payment", "--item", "0004=100"}, 0, "0000"},
                    Ending{"abort_sent", "", {"abort"}, 0, ""},
                    Ending{"signoff_approved", "", {"signoff"}, 0, "0000"},
                    Ending{"declined",
                           R"({"functions": {"F003": {"steps": [{"final": {"result": "1053"}}]}}})",
                           {"payment"},
                           1,
                           "1053"},
                    Ending{"session_refused",
                           R"({"functions": {"F002": {"steps": [{"final": {"result": "1062"}}]}}})",
                           {"opensession"},
                           1,
                           "1062"},
                    Ending{"silent_terminal",
                           R"({"functions": {"F00F": {"steps": [{"silent": true}]}}})",
                           {"echotest"},
                           3,
                           "106B"},
                    Ending{"terminal_says_busy",
                           R"({"functions": {"F00F": {"steps": [{"final": {"result": "106C"}}]}}})",
                           {"echotest"},
                           3,
                           "106C"}),
    [](const testing::TestParamInfo<Ending>& i) { return std::string(i.param.name); });

// A port that cannot open: the library says 1068, its trace says why, and so does veska-ecr.
TEST(EcrLibraryFailure, ShowsTheCauseFromTheTraceAndPointsToTheDoctor) {
    testing_support::Workspace ws;
    // The workspace exists but this name in it does not, so the open fails with error 2, ENOENT,
    // which the trace line below quotes.
    ws.writeConfig(tools_test::LineConfig(ws.dir() + "/no-such-line"));
    RunResult r = RunTool(VESKA_ECR, {"--dir", ws.dir(), "echotest"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("result    1068"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cause     CRS232 - OpenPort Failure. Port Name : " + ws.dir() +
                         "/no-such-line"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("          CRS232 - OpenPort Failure. Error : 2"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nrun: veska-ecr doctor\n"), std::string::npos) << r.out;

    // The next run shows only its own operation's lines, as JSON too.
    RunResult again = RunTool(VESKA_ECR, {"--dir", ws.dir(), "--json", "echotest"});
    EXPECT_EQ(again.status, 3);
    json j = json::parse(again.out);
    // Both runs use the same workspace and its trace, so a report that took in the first run too
    // would list more than these two lines. The size is asserted because index 1 is read next.
    ASSERT_EQ(j["cause"].size(), 2u) << again.out;
    EXPECT_EQ(j["cause"][1], "CRS232 - OpenPort Failure. Error : 2");
}

// Without Log/ nothing is traced: veska-ecr says so instead of a cause.
TEST(EcrLibraryFailure, SaysWhenThereIsNoTrace) {
    testing_support::Workspace ws(false, true);
    ws.writeConfig(tools_test::LineConfig(ws.dir() + "/no-such-line"));
    RunResult r = RunTool(VESKA_ECR, {"--dir", ws.dir(), "echotest"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("cause     not traced: there is no Log/ directory in " + ws.dir()),
              std::string::npos)
        << r.out;
}

// Without a configuration the library says so on its own standard output; the report stays
// one JSON object all the same.
TEST(EcrWithoutConfiguration, JsonStaysCleanAndTheOperationFails) {
    testing_support::Workspace ws(true, false);
    RunResult r = RunTool(VESKA_ECR, {"--dir", ws.dir(), "echotest", "--json"});
    EXPECT_EQ(r.status, 3);
    json j = json::parse(r.out);
    EXPECT_EQ(j["configured"], false);
    // 1068 is also the code for a port that cannot open; configured and the message on standard
    // error tell the two apart.
    EXPECT_EQ(j["result"]["code"], "1068");
    EXPECT_NE(r.err.find("configuration could not be read"), std::string::npos);
}

struct Usage {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const Usage& u, std::ostream* os) {
    *os << u.name;
}

class EcrBadUsage : public testing::TestWithParam<Usage> {};

// The arguments go in as they stand, without --dir, and no simulator runs. Status 2 is kept apart
// from 0, 1 and 3, so a script can tell a mistyped command from a failed operation.
TEST_P(EcrBadUsage, ExitsTwo) {
    testing_support::Workspace ws;
    RunResult r = RunTool(VESKA_ECR, GetParam().args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_FALSE(r.err.empty());
}

// A key is 4 characters, so 00041 is one too long; A001 names a group, which takes no value of its
// own; 70000 is past 65535, the most a 16-bit port number holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, EcrBadUsage,
    testing::Values(Usage{"no_operation", {}}, Usage{"unknown_operation", {"refund"}},
                    Usage{"item_without_value", {"payment", "--item", "0004"}},
                    Usage{"item_key_too_long", {"payment", "--item", "00041=1"}},
                    Usage{"group_with_value", {"payment", "--item", "A001=x"}},
                    Usage{"signoff_takes_no_data", {"signoff", "--item", "0004=1"}},
                    Usage{"missing_dir", {"--dir", "/nonexistent/veska", "echotest"}},
                    Usage{"port_out_of_range", {"--port", "70000", "echotest"}}),
    [](const testing::TestParamInfo<Usage>& i) { return std::string(i.param.name); });

// --version names the program, as scripts and bug reports quote it.
TEST(ToolVersions, NameTheProgram) {
    for (const char* tool : {VESKA_ECR, VESKA_TPE_SIM, VESKA_TRACE_PROGRAM}) {
        RunResult r = RunTool(tool, {"--version"});
        EXPECT_EQ(r.status, 0) << tool;
        // The program's own name, after the last slash. Without a slash rfind gives npos, and npos
        // + 1 wraps to 0, so the whole string is kept.
        const std::string name = std::string(tool).substr(std::string(tool).rfind('/') + 1);
        EXPECT_EQ(r.out.rfind(name + " ", 0), 0u) << r.out;
        EXPECT_EQ(r.out, name + " " + VESKA_API_VERSION_STRING + "\n");
    }
}

TEST(EcrHelp, EveryOperationHasItsHelp) {
    const char* operations[] = {"signon",
                                "opensession",
                                "payment",
                                "refillcard",
                                "void",
                                "abort",
                                "closesession",
                                "signoff",
                                "manualendofday",
                                "totalreceipt",
                                "transactreceiptduplicate",
                                "transactstatus",
                                "echotest",
                                "translog",
                                "etopup",
                                "etopupstatus",
                                "eligibilitycheck",
                                "recorddiscount",
                                "doctor"};
    RunResult top = RunTool(VESKA_ECR, {"--help"});
    EXPECT_EQ(top.status, 0);
    // Each name must be listed in the general help and also answer --help itself. No workspace is
    // set up, so help has to work without a configuration.
    for (const char* op : operations) {
        EXPECT_NE(top.out.find(op), std::string::npos) << op;
        RunResult r = RunTool(VESKA_ECR, {op, "--help"});
        EXPECT_EQ(r.status, 0) << op;
        EXPECT_NE(r.out.find("--help"), std::string::npos) << op;
    }
}

}  // namespace

namespace {

// Card numbers in every output of the tools: veska-ecr's text and JSON, the simulator's
// dialogue on standard error, veska-trace's reading of the day. The terminal and the host still
// exchange them whole, and veska-ecr --show-card-numbers shows them.
struct CardCase {
    const char* name;
    std::string value;
    std::string clear;  // never in masked output ("" when nothing is masked)
    std::string shown;  // in every output
};

// The check digit holds: with every second digit doubled from the left, 4, 7 and 1 give 8, 5 and
// 2, and 9 and 6 bring the sum to 30. Defined before kCards, whose initialisers read it.
const std::string kPan = "4970100000000006";

// Masking keeps the first six and last four digits and leaves separators in place. In Emv5A the
// length 08 runs straight into the number, which must still be found. CheckDigitWrong sums to 31
// and stays whole; TwelveDigits stays whole although it sums to 30. WithItsExpiry and TwentyDigits
// both have 20 digits, but only the former begins with a 16-digit number that passes the check:
// the first 16 of the latter sum to 24.
const CardCase kCards[] = {
    {"TrackData", ";" + kPan + "=2512101?", kPan, ";497010******0006="},
    {"ReceiptLine", "CARTE " + kPan, kPan, "CARTE 497010******0006"},
    {"GroupedDigits", "4970 1000 0000 0006", "4970 1000 0000 0006", "4970 10** **** 0006"},
    {"Emv5A", "5A08" + kPan, kPan, "5A08497010******0006"},
    {"Emv57", "5713" + kPan + "D25122010000000000F", kPan, "5713497010******0006D2512"},
    {"WithItsExpiry", kPan + "2512", kPan, "497010******00062512"},
    {"Dots", "4970.1000.0000.0006", "4970.1000.0000.0006", "4970.10**.****.0006"},
    {"TwoSpaces", "4970  1000  0000  0006", "4970  1000  0000  0006", "4970  10**  ****  0006"},
    {"Slashes", "4970/1000/0000/0006", "4970/1000/0000/0006", "4970/10**/****/0006"},
    {"Underscores", "4970_1000_0000_0006", "4970_1000_0000_0006", "4970_10**_****_0006"},
    {"CheckDigitWrong", "4970100000000007", "", "4970100000000007"},
    {"TwelveDigits", "497010000006", "", "497010000006"},
    {"TwentyDigits", "49701000000000000006", "", "49701000000000000006"},
};

class CardNumbersInTools : public EcrCommand, public ::testing::WithParamInterface<CardCase> {};

// Sends one value through the display, the receipt, item 0014 of the answer and item 0015 of a
// request, then looks for its masked form in six outputs. Only the third run asks for whole
// numbers, and it is checked apart from them.
TEST_P(CardNumbersInTools, AreMaskedUnlessAskedFor) {
    const CardCase& c = GetParam();
    const std::string scenario =
        "{\"functions\": {\"F003\": {\"steps\": [{\"display\": " + json(c.value).dump() +
        "}, {\"print\": " + json(c.value).dump() +
        "}, {\"final\": {\"result\": \"0000\", \"items\": {\"0014\": " + json(c.value).dump() +
        "}}}]}}}";
    const std::string file = WriteScenario("card.json", scenario);
    // Three, to match the three runs below: the simulator then ends by itself, and its log is read
    // only after the wait.
    start({"--pty", "--scenario", file, "--count", "3"});

    RunResult text = ecr({"payment", "--item", "0015=" + c.value});
    RunResult report = ecr({"payment", "--json"});
    RunResult whole = ecr({"payment", "--show-card-numbers", "--json"});
    EXPECT_EQ(sim_->wait(5000), 0) << sim_->log();
    const std::string dialogue = sim_->log();
    const std::string trace = ws_.traceText();
    RunResult read = RunTool(VESKA_TRACE, {ws_.tracePath()});
    RunResult readJson = RunTool(VESKA_TRACE, {"--json", ws_.tracePath()});

    for (const auto& [what, out] :
         std::vector<std::pair<const char*, std::string>>{{"text", text.out},
                                                          {"json", report.out},
                                                          {"simulator", dialogue},
                                                          {"trace file", trace},
                                                          {"veska-trace", read.out},
                                                          {"veska-trace --json", readJson.out}}) {
        SCOPED_TRACE(what);
        // An empty clear has to be skipped: find("") matches at 0, so the check would fail on each
        // output.
        if (!c.clear.empty()) {
            EXPECT_EQ(out.find(c.clear), std::string::npos) << out;
        }
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    }
    EXPECT_NE(text.out.find("display   " + c.shown), std::string::npos) << text.out;
    json j = Report(whole);
    EXPECT_EQ(j["display"], json({c.value}));
    EXPECT_EQ(j["receipt"], json({c.value}));
    // Index 1, because item 000B with the result comes first, as in the payment test above.
    EXPECT_EQ(j["items"][1], json({{"tag", "0014"}, {"value", c.value}}));
}

INSTANTIATE_TEST_SUITE_P(Values, CardNumbersInTools, ::testing::ValuesIn(kCards),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
