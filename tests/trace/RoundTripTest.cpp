// An incident replayed: a simulator scenario drives the library, the library's trace becomes a
// scenario again, and that scenario drives the library to the same results and frames.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "message/CPostProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Workspace.h"
#include "tests/trace/TraceSession.h"
#include "tools/trace/TraceParser.h"
#include "veska_api.h"

namespace {

using nlohmann::json;
using testing_support::Program;

// Stands in for both the display and the print callback: it leaves the text alone and returns 0.
int noCallback(std::string*) {
    return 0;
}

struct Day {
    std::string trace;
    std::vector<std::string> results;
    // Stays -1 when the simulator gave no pty, so the callers' check for 0 fails and prints
    // simulatorLog as the reason.
    int simulatorStatus = -1;
    std::string simulatorLog;
};

// The library against the simulator playing scenarioPath: a payment, an echo test and, for
// the whole day, a void and a transaction status.
Day runAgainstSimulator(const std::string& scenarioPath, bool ack, int traceMode = 255,
                        bool wholeDay = true, bool faults = false) {
    Day day;
    testing_support::Workspace ws;
    // The simulator has to be up first: the first line it prints is the pty path, which goes into
    // the configuration written before the library is opened.
    Program sim({VESKA_SIM_BIN, "--pty", "--scenario", scenarioPath, "--quiet"});
    const std::string pty = sim.readLine(5000);
    if (pty.empty()) {
        day.simulatorLog = "no pty from the simulator: " + sim.errors();
        return day;
    }
    ws.writeConfig(tracetest::Configuration(pty, traceMode, ack));
    VESKA_ECR_INTERFACE::API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    // Keeps the waits short, since some scenarios leave a request without a final response and the
    // operation then ends only by time-out.
    g_postProcess->curTrnsTimeout = g_postProcess->curOprTimeout = 400;
    g_postProcess->curAckTimeout = 400;
    api->setDisplayFunction(noCallback);
    api->setPrintFunction(noCallback);
    std::string dc2, dc3;
    // Takes the result code from the end of a 12-character container: "000B00040000" gives "0000".
    // A text of another length is returned whole. It reads dc2 by reference, so it has to be
    // called after each operation and before the next one overwrites the string.
    auto code = [&dc2]() { return dc2.size() == 12 ? dc2.substr(8) : dc2; };
    // Five operations, one for each function in the faults scenario. Their order fixes the order
    // of the results and the operation numbers later passed to veska-trace.
    if (faults) {
        api->Payment("00040004 100", &dc2, &dc3);
        day.results.push_back(code());
        api->CloseSession("", &dc2, &dc3);
        day.results.push_back(code());
        api->TransactStatus("", &dc2, &dc3);
        day.results.push_back(code());
        api->Void("", &dc2, &dc3);
        day.results.push_back(code());
        api->TotalReceipt("", &dc2, &dc3);
        day.results.push_back(code());
        // Keeps the block below from adding a second void and transaction status to the fault run.
        wholeDay = false;
    } else {
        api->Payment("00040004 100", &dc2, &dc3);
        day.results.push_back(code());
        api->EchoTest("", &dc2, &dc3);
        day.results.push_back(code());
    }
    if (wholeDay) {
        api->Void("00040003100", &dc2, &dc3);
        day.results.push_back(code());
        api->TransactStatus("", &dc2, &dc3);
        day.results.push_back(code());
    }
    // The library is closed while the simulator still holds its end of the pty; only then is the
    // simulator stopped and the trace read.
    VESKA_ECR_INTERFACE::delAPI(api);
    day.simulatorStatus = sim.stop(5000);
    day.simulatorLog = sim.errors();
    day.trace = ws.traceText();
    return day;
}

json paymentScenario(bool ack) {
    // json::array makes each "steps" a list even when it holds a single step, where plain braces
    // could be read in more than one way. "final" set to "none" leaves F00E unanswered, which
    // gives the transaction status its "106B".
    return {
        {"ack", ack},
        {"functions",
         {{"F003",
           {{"steps",
             json::array({{{"display", "Inserez carte"}},
                          {{"delay_ms", 30}},
                          {{"display", "Code ?"}},
                          {{"print", "CARTE BANCAIRE"}},
                          {{"final", {{"result", "0000"}, {"items", {{"0014", "123456"}}}}}}})}}},
          {"F00F", {{"steps", json::array({{{"final", {{"result", "0000"}}}}})}}},
          // A final response without a result code: "1068".
          {"F008", {{"steps", json::array({{{"final", {{"dc", "00140003123"}}}}})}}},
          {"F00E", {{"steps", json::array({{{"final", "none"}}})}}}}}};
}

// The scenarios veska-trace makes of operations 1..count, their functions in one file.
json incidentOf(const std::string& log, int count, bool fill, std::string& errors) {
    // Starts as null, which marks the first round: "ack" and "crc" are taken from operation 1 and
    // hold for the whole file. The tool's error output is appended to errors, so notes from
    // several operations end up in one string.
    json incident;
    for (int n = 1; n <= count; ++n) {
        std::vector<std::string> args = {VESKA_TRACE_BIN, "--scenario", log, "--operation",
                                         std::to_string(n)};
        if (fill) args.push_back("--fill");
        testing_support::ProgramResult made = testing_support::RunProgram(args);
        EXPECT_EQ(made.status, 0) << made.err;
        errors += made.err;
        json one = json::parse(made.out);
        if (incident.is_null())
            incident = {{"ack", one["ack"]}, {"crc", one["crc"]}, {"functions", json::object()}};
        // Scripts are keyed by function code, so a later operation with the same function would
        // replace the earlier script. The days replayed here use each function once, and a new
        // operation added to them should keep to that.
        for (auto& [fct, script] : one["functions"].items()) incident["functions"][fct] = script;
    }
    return incident;
}

// Puts the register's frames of all operations in one list. It is for comparing traces of
// different modes, where the terminal's side is not logged in both.
std::vector<std::string> registerFrames(const trace::Day& day) {
    std::vector<std::string> out;
    for (const auto& op : day.operations)
        for (const auto& s : op.steps)
            if (s.kind == trace::StepKind::Frame && s.frame.dir == trace::Direction::ToTerminal)
                out.push_back(s.frame.type + " " + s.frame.data.value_or("?"));
    return out;
}

// Keeps both directions in the order they were logged and marks each one: type "AK" with data
// "F003" sent to the terminal becomes "> AK F003". Data that was not logged shows as "?", so a gap
// on one side only makes the comparison fail.
std::vector<std::string> frames(const trace::Operation& op) {
    std::vector<std::string> out;
    for (const auto& s : op.steps)
        if (s.kind == trace::StepKind::Frame)
            out.push_back((s.frame.dir == trace::Direction::ToTerminal ? "> " : "< ") +
                          s.frame.type + " " + s.frame.data.value_or("?"));
    return out;
}

// The parameter is the "ack" setting, given to both the scenario and the library's configuration
// so that the two sides agree on the dialogue.
class RoundTrip : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no test tries to start a
        // program that is not there.
        if (std::string(VESKA_SIM_BIN).empty()) GTEST_SKIP() << "the simulator is not built";
    }
};

TEST_P(RoundTrip, TheReplayGivesTheSameResultsAndFrames) {
    const bool ack = GetParam();
    testing_support::Workspace files;
    const std::string original = files.dir() + "/original.json";
    testing_support::WriteFile(original, paymentScenario(ack).dump(2));

    Day first = runAgainstSimulator(original, ack);
    ASSERT_EQ(first.simulatorStatus, 0) << first.simulatorLog;
    // In call order: payment, echo test, void and transaction status. The last two are meant to
    // fail, so the replay has to reproduce a missing result code and a time-out as well as
    // successes.
    ASSERT_EQ(first.results, (std::vector<std::string>{"0000", "0000", "1068", "106B"}));
    testing_support::WriteFile(files.dir() + "/first.log", first.trace);

    // One incident scenario per operation, their functions put together in one file.
    std::string errors;
    json incident = incidentOf(files.dir() + "/first.log", 4, false, errors);
    // Mode 255 logs the terminal's frames too, so the tool has no gap to report; a note here would
    // mean the scenario is incomplete.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(incident["ack"], ack);
    const std::string replay = files.dir() + "/incident.json";
    testing_support::WriteFile(replay, incident.dump(2));

    Day second = runAgainstSimulator(replay, ack);
    EXPECT_EQ(second.simulatorStatus, 0) << second.simulatorLog;
    EXPECT_EQ(second.results, first.results);
    trace::Day before = trace::ParseTrace(first.trace), after = trace::ParseTrace(second.trace);
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(after.operations.size(), before.operations.size());
    for (size_t i = 0; i < before.operations.size(); ++i) {
        SCOPED_TRACE(before.operations[i].name);
        EXPECT_EQ(frames(after.operations[i]), frames(before.operations[i]));
    }
}

// At trace mode 1 the terminal's frames are not logged: the scenario says so, and with --fill
// placeholders stand in for them, so that the register's side plays out as it did.
TEST_P(RoundTrip, AtTraceMode1TheGapsAreNamedAndCanBeFilled) {
    const bool ack = GetParam();
    testing_support::Workspace files;
    const std::string original = files.dir() + "/original.json";
    testing_support::WriteFile(original, paymentScenario(ack).dump(2));
    // With wholeDay false only the payment and the echo test run, which is why at most two
    // operations are converted below.
    Day first = runAgainstSimulator(original, ack, 1, false);
    ASSERT_EQ(first.simulatorStatus, 0) << first.simulatorLog;
    ASSERT_EQ(first.results, (std::vector<std::string>{"0000", "0000"}));
    const std::string log = files.dir() + "/first.log";
    testing_support::WriteFile(log, first.trace);

    std::string errors;
    json notesOnly = incidentOf(log, 1, false, errors);
    EXPECT_NE(errors.find("the terminal sent IX F005 (display request) here; the trace mode did "
                          "not log it"),
              std::string::npos)
        << errors;
    // Without --fill the unlogged frames appear only as notes, so no step may carry a "send" that
    // the trace does not back.
    for (const auto& step : notesOnly["functions"]["F003"]["frames"])
        EXPECT_FALSE(step.contains("send")) << step.dump();

    // incidentOf only appends, so without this the next search could match the notes of the run
    // before.
    errors.clear();
    json filled = incidentOf(log, 2, true, errors);
    EXPECT_NE(errors.find("did not log"), std::string::npos);
    const std::string replay = files.dir() + "/incident.json";
    testing_support::WriteFile(replay, filled.dump(2));
    // The replay is traced at mode 255 while the first run used mode 1. The terminal's frames
    // would differ between the two traces, so only the results and the register's frames are
    // compared.
    Day second = runAgainstSimulator(replay, ack, 255, false);
    EXPECT_EQ(second.simulatorStatus, 0) << second.simulatorLog;
    EXPECT_EQ(second.results, first.results);
    EXPECT_EQ(registerFrames(trace::ParseTrace(second.trace)),
              registerFrames(trace::ParseTrace(first.trace)));
}

// Faulty frames are replayed byte for byte: a frame without start marker, one cut off, a header
// that stalls, refusals and ends of transmission, acknowledgements without data.
TEST_P(RoundTrip, FaultsPlayOutTheSameWay) {
    const bool ack = GetParam();
    testing_support::Workspace files;
    const std::string original = files.dir() + "/faults.json";
    // Each function gets its own kind of fault, so one run covers them all: F003 noise and then no
    // answer, F009 a frame cut off, F00E a header split by a 200 ms pause, F008 an NK and an OT
    // before the final response, F00C two empty acknowledgements.
    json faults = {
        {"ack", ack},
        {"functions",
         {{"F003",
           {{"steps",
             json::array({{{"garbage", "HELLO WORLD 123456789012345"}}, {{"final", "none"}}})}}},
          {"F009", {{"steps", json::array({{{"cut", true}}})}}},
          {"F00E",
           {{"steps", json::array({{{"split_header_ms", 200}},
                                   {{"display", "X"}},
                                   {{"final", {{"result", "0000"}}}}})}}},
          {"F008",
           {{"steps", json::array({{{"nk", 1}}, {{"ot", 1}}, {{"final", {{"result", "0000"}}}}})}}},
          {"F00C",
           {{"steps", json::array({{{"ak_empty", 2}}, {{"final", {{"result", "0000"}}}}})}}}}}};
    testing_support::WriteFile(original, faults.dump(2));
    Day first = runAgainstSimulator(original, ack, 255, false, true);
    ASSERT_EQ(first.simulatorStatus, 0) << first.simulatorLog;
    const std::string log = files.dir() + "/first.log";
    testing_support::WriteFile(log, first.trace);
    std::string errors;
    json incident = incidentOf(log, 5, false, errors);
    const std::string replay = files.dir() + "/incident.json";
    testing_support::WriteFile(replay, incident.dump(2));
    Day second = runAgainstSimulator(replay, ack, 255, false, true);
    EXPECT_EQ(second.simulatorStatus, 0) << second.simulatorLog;
    // No fixed codes are expected for the faults; what counts is that the replay ends each
    // operation just as the first run did.
    EXPECT_EQ(second.results, first.results);
    trace::Day before = trace::ParseTrace(first.trace), after = trace::ParseTrace(second.trace);
    ASSERT_EQ(after.operations.size(), before.operations.size());
    for (size_t i = 0; i < before.operations.size(); ++i) {
        SCOPED_TRACE(before.operations[i].name);
        EXPECT_EQ(frames(after.operations[i]), frames(before.operations[i]));
    }
}

// Bool() runs every test twice, with false and then true, and the names tell the two dialogues
// apart in the test report.
INSTANTIATE_TEST_SUITE_P(BothDialogues, RoundTrip, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Acknowledged" : "Plain"; });

}  // namespace
