// Scenario files as the simulator reads them: good ones are taken, wrong ones refused with the
// file, the line and what is wrong, before any line is opened.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Workspace.h"
#include "tests/tools/ToolProcess.h"

namespace {

using tools_test::RunResult;
using tools_test::RunTool;
using tools_test::WriteScenario;

// Feeds scenario files to the simulator and checks its verdict by exit code and message. The
// refused files are rows of a table: each is written to disk, read once with --check and once in a
// real start, and must be turned down both times with status 2. Separate tests cover files that
// must pass, one cut out of the format's documentation and one written here, and a file that does
// not exist. They all start the simulator as a separate process through RunTool, so only its
// status and its two output streams are looked at.
struct Malformed {
    // Serves as the scenario's file name and as the test's name. It must be unique in the table
    // and hold only letters, digits and underscores, as googletest demands of parameter names.
    const char* name;
    const char* json;
    // Counted from 1, as an editor shows it.
    int line;
    // A fragment of the message, not all of it, so the wording around it may change.
    const char* says;
};

const Malformed kMalformed[] = {
    {"trailing_comma", "{\n  \"functions\": {\n    \"F003\": { \"steps\": [] },\n  }\n}\n", 4,
     "not valid JSON"},
    {"not_an_object", "[1, 2]\n", 1, "one JSON object"},
    {"no_functions", "{ \"ack\": true }\n", 1, "no \"functions\""},
    {"unknown_top_key", "{\n  \"functions\": {},\n  \"acks\": true\n}\n", 3,
     "unknown key \"acks\""},
    {"ack_not_boolean", "{\n  \"ack\": 1,\n  \"functions\": {}\n}\n", 2,
     "\"ack\" must be true or false"},
    {"bad_function_id", "{ \"functions\": {\n  \"F3\": { \"steps\": [] }\n} }\n", 2,
     "not a function identifier"},
    {"lower_case_function", "{ \"functions\": {\n  \"f003\": { \"steps\": [] }\n} }\n", 2,
     "in capitals"},
    {"duplicate_function",
     "{ \"functions\": {\n  \"F003\": { \"steps\": [] },\n  \"F003\": { \"steps\": [] }\n} }\n", 3,
     "appears twice"},
    {"steps_and_frames", "{ \"functions\": {\n  \"F003\": { \"steps\": [], \"frames\": [] }\n} }\n",
     2, "not both"},
    {"unknown_step",
     "{ \"functions\": { \"F003\": { \"steps\": [\n  { \"display\": \"x\" },\n  { \"dispaly\": "
     "\"y\" }\n] } } }\n",
     3, "function F003, step 2: unknown step \"dispaly\""},
    {"two_steps_in_one",
     "{ \"functions\": { \"F003\": { \"steps\": [\n  { \"display\": \"x\", \"print\": \"y\" }\n] } "
     "} }\n",
     2, "one step per object"},
    {"delay_as_text",
     "{ \"functions\": { \"F003\": { \"steps\": [\n\n  { \"delay_ms\": \"200\" }\n] } } }\n", 3,
     "step 1: \"delay_ms\" must be a whole number"},
    {"negative_count", "{ \"functions\": { \"F003\": { \"steps\": [\n  { \"nk\": -1 }\n] } } }\n",
     2, "\"nk\" must be a whole number from 1"},
    {"silent_false",
     "{ \"functions\": { \"F003\": { \"steps\": [\n  { \"silent\": false }\n] } } }\n", 2,
     "takes the value true"},
    {"short_result_code",
     "{ \"functions\": { \"F003\": { \"steps\": [\n  { \"final\": { \"result\": \"00\" } }\n] } } "
     "}\n",
     2, "4 characters"},
    {"group_with_text",
     "{ \"functions\": { \"F003\": { \"steps\": [\n  { \"final\": { \"items\": { \"A001\": \"x\" } "
     "} }\n] } } }\n",
     2, "takes an object of its items"},
    {"unknown_final",
     "{ \"functions\": { \"F003\": { \"steps\": [\n  { \"final\": \"maybe\" }\n] } } }\n", 2,
     "\"final\" takes"},
    {"unexpected_same_function",
     "{ \"functions\": { \"F003\": { \"steps\": [\n  { \"unexpected\": \"F003\" }\n] } } }\n", 2,
     "another function"},
    {"frame_type_too_long",
     "{ \"functions\": { \"F00F\": { \"frames\": [\n  { \"expect\": \"IXX\" }\n] } } }\n", 2,
     "function F00F, frame 1: a frame type has 2 letters"},
    {"send_without_type",
     "{ \"functions\": { \"F00F\": { \"frames\": [\n  { \"expect\": \"IX\" },\n  { \"send\": { "
     "\"data\": \"x\" } }\n] } } }\n",
     3, "frame 2: \"send\" needs \"type\""},
    {"delay_on_expect",
     "{ \"functions\": { \"F00F\": { \"frames\": [\n  { \"expect\": \"IX\", \"delay_ms\": 5 }\n] } "
     "} }\n",
     2, "\"delay_ms\" does not go with \"expect\""},
};

// googletest finds this overload through the namespace of Malformed and prints the case by name;
// without it a failure would show the struct as raw bytes.
void PrintTo(const Malformed& m, std::ostream* os) {
    *os << m.name;
}

class MalformedScenario : public testing::TestWithParam<Malformed> {};

// Both runs use the same file, so a check that passes judgement differently from a real start
// would show up here.
TEST_P(MalformedScenario, IsRefusedWithFileLineAndReason) {
    testing_support::Workspace ws;
    const Malformed& c = GetParam();
    const std::string file = WriteScenario(std::string(c.name) + ".json", c.json);

    tools_test::RunResult checked = RunTool(VESKA_TPE_SIM, {"--check", "--scenario", file});
    EXPECT_EQ(checked.status, 2);
    EXPECT_NE(checked.err.find(file + ":" + std::to_string(c.line) + ":"), std::string::npos)
        << checked.err;
    EXPECT_NE(checked.err.find(c.says), std::string::npos) << checked.err;

    // Started for real, it refuses before making a line: nothing on standard output.
    tools_test::RunResult started = RunTool(VESKA_TPE_SIM, {"--pty", "--scenario", file});
    EXPECT_EQ(started.status, 2);
    EXPECT_EQ(started.out, "");
}

// Names the cases after their table row, so that a single one can be picked with a test filter,
// for example Files/MalformedScenario.IsRefusedWithFileLineAndReason/trailing_comma.
INSTANTIATE_TEST_SUITE_P(Files, MalformedScenario, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<Malformed>& i) {
                             return std::string(i.param.name);
                         });

// The example of the format's own documentation is a good file.
TEST(Scenario, DocumentedExampleIsGood) {
    testing_support::Workspace ws;
    // The macro has to be a string literal, as it is joined to the path at compile time. If the
    // document cannot be opened, the text stays empty and the search for the fence below stops the
    // test.
    std::ifstream doc(VESKA_SOURCE_DIR "/docs/scenario-format.md");
    std::stringstream text;
    text << doc.rdbuf();
    const std::string md = text.str();
    // Takes the first JSON block of the document; later ones are not looked at.
    const size_t begin = md.find("```json\n");
    ASSERT_NE(begin, std::string::npos);
    // The opening fence with its line end is 8 characters long, so the example starts at begin +
    // 8. With begin at 100 and the closing fence at 300, the text is the 192 characters from 108.
    const size_t end = md.find("```", begin + 8);
    const std::string file =
        WriteScenario("documented.json", md.substr(begin + 8, end - begin - 8));

    tools_test::RunResult r = RunTool(VESKA_TPE_SIM, {"--check", "--scenario", file});
    EXPECT_EQ(r.status, 0) << r.err;
    // The verdict lists the functions the file defines, so the documented example must go on
    // defining F003 and F00F, in this order.
    EXPECT_NE(r.out.find("(F003 F00F): good"), std::string::npos) << r.out;
}

TEST(Scenario, EveryStepKindIsAccepted) {
    testing_support::Workspace ws;
    // This is a list of accepted forms, not a dialogue that could be played: it has several
    // finals, and steps after "silent". That does no harm, because --check only reads the file. It
    // includes values at the edge, such as a delay of 0, a count of 1 and an empty "intermediate".
    // "steps" and "frames" are in different functions because one function may not have both.
    const std::string file = WriteScenario("all.json", R"({
      "ack": true, "crc": false,
      "functions": {
        "F003": { "steps": [
          {"nk": 1}, {"ot": 2}, {"display": "a"}, {"print": "b"}, {"input": "c", "expect": "00220001x"},
          {"intermediate": ""}, {"request": {"fct": "F005", "dc": "00200001z"}}, {"delay_ms": 0},
          {"ak_empty": 1}, {"nk_empty": 1}, {"garbage": "x"}, {"overlong": true}, {"cut": true},
          {"split_header_ms": 150}, {"unexpected": "F009"},
          {"final": {"result": "0000", "items": {"0014": "1", "A001": {"0016": "2"}}}},
          {"final": {"dc": "000B00041053"}}, {"final": "empty"}, {"final": "none"}, {"final": "default"},
          {"silent": true}, {"close": true}
        ]},
        "*": { "frames": [
          {"expect": "IX", "timeout_ms": 100}, {"note": "n"}, {"send": {"type": "AK", "data": ""}, "delay_ms": 1},
          {"raw": "xyz", "delay_ms": 0}
        ]}
      }
    })");
    tools_test::RunResult r = RunTool(VESKA_TPE_SIM, {"--check", "--scenario", file});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Scenario, MissingFileIsBadUsage) {
    testing_support::Workspace ws;
    tools_test::RunResult r = RunTool(VESKA_TPE_SIM, {"--scenario", "absent.json"});
    // The same status as for a malformed file, so a caller sees one code for every scenario that
    // cannot be used.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("absent.json"), std::string::npos);
}

}  // namespace
