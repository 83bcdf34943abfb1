// The library in this process, the simulator in its own, a real pty between them: the friendly
// terminal's answers, and a few of its faults as the library sees them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/Workspace.h"
#include "tests/tools/ToolProcess.h"
#include "veska_api.h"

namespace {

using tools_test::Simulator;
using tools_test::WriteScenario;
using VESKA_ECR_INTERFACE::VESKAAPI;

// Drives the library's public calls against a simulator running as a separate process and compares
// what the register gets with what the simulator logs. Each test starts the simulator first,
// because the library's configuration needs the path of its pty, and creates the API object only
// after that configuration is written. The acknowledge setting is given to both sides and must
// agree. Results are checked through Code, while awaitLog confirms the terminal's side, since the
// log comes from another process and may lag behind the call's return.
std::vector<std::string> g_display;
std::vector<std::string> g_print;

// The callbacks are plain functions, so what they receive is collected in globals. Nothing empties
// the vectors: the exact comparison in the payment test holds because no other test here registers
// the callbacks.
int OnDisplay(std::string* dc) {
    g_display.push_back(*dc);
    return 0;
}

int OnPrint(std::string* dc) {
    g_print.push_back(*dc);
    return 0;
}

// A result item is a 4-character identifier, a 4-character length and the value: "000B0004106B"
// has 12 characters and gives "106B". A string of another size is returned whole, so a failed
// comparison shows what really arrived.
std::string Code(const std::string& resultItem) {
    return resultItem.size() == 12 ? resultItem.substr(8) : resultItem;
}

TEST(DefaultTerminal, PaymentShowsTwoDisplaysAndAReceiptInTheAcknowledgedDialogue) {
    testing_support::Workspace ws;
    Simulator sim({"--pty", "--ack", "--crc"});
    ASSERT_FALSE(sim.path().empty()) << sim.log();
    // The two flags repeat --ack and --crc from the simulator's command line; change them
    // together.
    ws.writeConfig(tools_test::LineConfig(sim.path(), true, true));

    VESKAAPI api(1);
    api.setDisplayFunction(OnDisplay);
    api.setPrintFunction(OnPrint);
    std::string result, response;
    api.Payment("000400041250", &result, &response);

    EXPECT_EQ(Code(result), "0000") << sim.log();
    // The texts arrive as whole items: 0020 is the identifier, and 0013 is the length of "Inserez
    // carte" in decimal.
    EXPECT_EQ(g_display, (std::vector<std::string>{"00200013Inserez carte", "00200006Code ?"}));
    EXPECT_EQ(g_print.size(), 9u);
    // The response repeats the amount item of the request.
    EXPECT_NE(response.find("000400041250"), std::string::npos) << response;
    EXPECT_TRUE(sim.awaitLog("TPE>ECR AK FF1 F003"));
    EXPECT_EQ(sim.stop(), 0);
}

// Every operation gets a plausible answer: "0000", except the abort, which is never answered.
TEST(DefaultTerminal, AnswersEveryOperation) {
    testing_support::Workspace ws;
    Simulator sim({"--pty"});
    ASSERT_FALSE(sim.path().empty());
    ws.writeConfig(tools_test::LineConfig(sim.path()));
    VESKAAPI api(1);

    struct Call {
        const char* name;
        // The table holds only operations with this signature. Abort and SignOff take other
        // arguments and are called by hand after the loop.
        void (VESKAAPI::*op)(std::string, std::string*, std::string*);
    };
    // The void needs a transaction of the day to cancel: it comes after the payment.
    const Call calls[] = {
        {"SignOn", &VESKAAPI::SignOn},
        {"OpenSession", &VESKAAPI::OpenSession},
        {"Payment", &VESKAAPI::Payment},
        {"Void", &VESKAAPI::Void},
        {"RefillCard", &VESKAAPI::RefillCard},
        {"TotalReceipt", &VESKAAPI::TotalReceipt},
        {"TransactReceiptDuplicate", &VESKAAPI::TransactReceiptDuplicate},
        {"TransactStatus", &VESKAAPI::TransactStatus},
        {"EchoTest", &VESKAAPI::EchoTest},
        {"TransLog", &VESKAAPI::TransLog},
        {"ETopUp", &VESKAAPI::ETopUp},
        {"ETopUpStatus", &VESKAAPI::ETopUpStatus},
        {"EligibilityCheck", &VESKAAPI::EligibilityCheck},
        {"RecordDiscount", &VESKAAPI::RecordDiscount},
        {"ManualEndOfDay", &VESKAAPI::ManualEndOfDay},
        {"CloseSession", &VESKAAPI::CloseSession},
    };
    // All calls share one API object and one simulator, so what an earlier operation leaves behind
    // is there for the next. This is why the order of the table matters.
    for (const Call& c : calls) {
        std::string result, response;
        (api.*c.op)("000400041000", &result, &response);
        EXPECT_EQ(Code(result), "0000") << c.name << "\n" << sim.log();
        // Only the first 12 characters are compared: the response must open with the result item,
        // and what follows depends on the operation.
        EXPECT_EQ(response.compare(0, 12, "000B00040000"), 0) << c.name << ": " << response;
    }
    // Starts with a value of its own, so the comparison fails if Abort leaves the string
    // untouched.
    std::string abortResult = "stale";
    api.Abort("", &abortResult);
    EXPECT_EQ(abortResult, "");
    std::string signOff;
    api.SignOff(&signOff);
    EXPECT_EQ(signOff, "000B00040000");
    EXPECT_EQ(sim.stop(), 0);
}

struct Fault {
    const char* name;
    // Used twice, for the simulator's --ack and for the library's configuration.
    bool ack;
    // A complete JSON array; the test wraps it into the definition of F003.
    const char* steps;
    const char* code;   // what the payment ends with
    const char* shown;  // what the simulator's log shows of the fault
};

// Different faults can end in the same code: 1068 stands both for a request refused three times
// and for a closed line. The log text therefore proves that the intended fault was played. In
// "TPE>ECR AK\n" the line end matters, since it matches only an acknowledgement with nothing after
// it. "FF3" belongs to the third sending of the request, where the first one carries "FF1".
const Fault kFaults[] = {
    {"overlong_frame_then_final", true, R"([{"overlong": true}, {"final": {"result": "0000"}}])",
     "0000", "frame of length 2051"},
    {"four_empty_acks", false, R"([{"ak_empty": 4}])", "106B", "TPE>ECR AK\n"},
    // What is left of a frame cut off is skipped; nothing else comes before the deadline.
    {"frame_cut_off", false, R"([{"cut": true}])", "106B", "frame cut off"},
    {"header_split_by_a_pause", true,
     R"([{"split_header_ms": 300}, {"final": {"result": "0000"}}])", "0000",
     "header split: 300 ms"},
    {"garbage", true, R"([{"garbage": "THIS IS NOT A FRAME AT ALL"}])", "106B", "garbage"},
    // A message of another function is no answer of the payment: skipped, not refused.
    {"unexpected_function", true, R"([{"unexpected": "F009"}])", "106B", "TPE>ECR IX FF1 F009"},
    {"request_refused_three_times", true, R"([{"nk": 3}])", "1068", "ECR>TPE IX FF3 F003"},
    {"two_ot_then_final", true, R"([{"ot": 2}, {"final": {"result": "1053"}}])", "1053",
     "TPE>ECR OT"},
    {"line_closed", false, R"([{"close": true}])", "1068", "closing the line"},
};

// Lets googletest print the case by its name instead of the struct's bytes.
void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

class FaultSeenByLibrary : public testing::TestWithParam<Fault> {};

TEST_P(FaultSeenByLibrary, EndsThePaymentAsTheDialogueRulesSay) {
    testing_support::Workspace ws;
    const Fault& f = GetParam();
    // The three braces at the end close F003, "functions" and the file's object, in that order.
    const std::string scenario = WriteScenario(
        "fault.json", std::string(R"({"functions": {"F003": {"steps": )") + f.steps + "}}}");
    std::vector<std::string> args = {"--pty", "--scenario", scenario};
    if (f.ack) args.push_back("--ack");
    Simulator sim(args);
    ASSERT_FALSE(sim.path().empty()) << sim.log();
    ws.writeConfig(tools_test::LineConfig(sim.path(), f.ack));

    VESKAAPI api(1);
    std::string result, response;
    api.Payment("000400041250", &result, &response);

    EXPECT_EQ(Code(result), f.code) << sim.log();
    // Waits for the text instead of reading the log once, because the simulator may write it after
    // Payment has returned.
    EXPECT_TRUE(sim.awaitLog(f.shown)) << sim.log();
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSeenByLibrary, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& i) {
                             return std::string(i.param.name);
                         });

// A final response that an abort may change: the cashier's abort in time gives the cancelled
// code; without it the payment is approved.
class Abortable : public testing::TestWithParam<bool> {};

TEST_P(Abortable, TheAbortDecidesTheFinalResponse) {
    const bool abort = GetParam();
    testing_support::Workspace ws;
    const std::string scenario = WriteScenario(
        "abortable.json",
        R"({"functions": {"F003": {"steps": [{"abortable": {"wait_ms": 1500, "result": "1019"}},)"
        R"( {"final": {"result": "0000"}}]}}})");
    Simulator sim({"--pty", "--scenario", scenario});
    ASSERT_FALSE(sim.path().empty()) << sim.log();
    // The payment's own limit of 10 s must outlast the 1500 ms in which the simulator waits for an
    // abort; otherwise the payment could end before the terminal has decided.
    ws.writeConfig(tools_test::LineConfig(sim.path(), false) + "[TIMEOUTS]\nTRNSTIMEOUT = 10\n");

    VESKAAPI api(1);
    std::string result, response;
    // Payment blocks until the final response, so it runs in a thread of its own while this one
    // plays the cashier on the same API object.
    std::thread payment([&] { api.Payment("000400041250", &result, &response); });
    // The abort may go out only once the terminal has the request; sent earlier, it would find no
    // payment to cancel.
    ASSERT_TRUE(sim.awaitLog("ECR>TPE IX FFF F003")) << sim.log();
    std::string abortResult = "stale";
    if (abort) api.Abort("", &abortResult);
    // The thread writes result and response, so they may be read only after the join.
    payment.join();
    EXPECT_EQ(Code(result), abort ? "1019" : "0000") << sim.log();
    if (abort) {
        EXPECT_EQ(abortResult, "");
        EXPECT_TRUE(sim.awaitLog("abort request received")) << sim.log();
    }
}

// Runs the test with false and true, under the names Waits and Aborts.
INSTANTIATE_TEST_SUITE_P(Cashier, Abortable, testing::Bool(),
                         [](const auto& test) { return test.param ? "Aborts" : "Waits"; });

}  // namespace
