// veska-trace: a day's trace file as the dialogue of each operation, as an HTML page of
// sequence diagrams, or as a simulator scenario that replays one operation.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <map>

#include "tools/common/ExitStatus.h"
#include "tools/trace/HtmlWriter.h"
#include "tools/trace/JournalLink.h"
#include "tools/trace/JsonModel.h"
#include "tools/trace/ScenarioWriter.h"
#include "tools/trace/Selection.h"
#include "tools/trace/TextPrinter.h"
#include "tools/trace/TraceParser.h"
#include "veska_version.h"

namespace {

// These three match the exit statuses that the help footer spells out: 2 for usage, 3 for an
// unreadable file and 1 for no such operation. Change them together.
constexpr int kUsage = common::kExitUsage;
constexpr int kUnreadable = common::kExitFailed;
constexpr int kNoSuchOperation = common::kExitRefused;

}  // namespace

// Parses the options, loads the day, selects operations and then writes one form of output.
// Results go to standard output and messages to standard error, so the output can be piped.
int main(int argc, char** argv) {
    CLI::App app{
        "Reads a day's trace file (Log/yyyy_mm_dd.log) written by the VESKA ECR-EFT library at any "
        "trace mode and shows each operation as the dialogue with the terminal: frames each way "
        "with their decoded containers, host callbacks, time-outs and the result.",
        "veska-trace"};
    std::string file;
    // 0 stands for "not given", since operations are counted from 1.
    int number = 0;
    std::string at;
    bool json = false, html = false, scenario = false, fill = false;
    std::string journalPath;
    bool journal = false;
    app.set_version_flag("--version", std::string("veska-trace ") + VESKA_API_VERSION_STRING);
    app.add_option("FILE", file, "the trace file")->required();
    std::string terminal;
    app.add_option("--terminal", terminal,
                   "only the dialogue of the terminal named NAME, in a file that several "
                   "terminals of one process share (operations are counted within it)");
    app.add_option("--operation,-n", number, "only operation N (counted from 1 in the file)");
    app.add_option("--at", at, "only the operation under way at HH:MM (or HH:MM:SS)")
        ->check(CLI::Validator(
            [](std::string& v) {
                // The hour and minute start out of range, so a field that was not read fails the
                // test; the seconds start at 0 because they may be left out. "10:15" converts 2
                // fields, "10:15:30" converts 3, and "10:15:30x" converts 4 and is rejected.
                int h = -1, m = -1, s = 0;
                char extra = 0;
                int n = std::sscanf(v.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra);
                bool ok =
                    (n == 2 || n == 3) && h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60;
                // CLI11 takes an empty string as acceptance and any other text as the error to
                // show.
                return ok ? std::string() : "--at takes HH:MM or HH:MM:SS, not \"" + v + "\"";
            },
            "HH:MM"));
    auto* jsonFlag =
        app.add_flag("--json", json, "one JSON object a line: the day, then each operation");
    auto* htmlFlag = app.add_flag(
        "--html", html, "a self-contained HTML page with a sequence diagram per operation");
    auto* scenarioFlag = app.add_flag(
        "--scenario", scenario,
        "a simulator scenario (veska-tpe-sim --scenario) that replays the terminal's side of the "
        "chosen operation");
    // Read only in the scenario branch; without --scenario it changes nothing.
    app.add_flag(
        "--fill", fill,
        "with --scenario: put placeholders, marked by notes, where the trace mode left out "
        "what the terminal sent");
    auto* journalOption = app.add_flag(
        "--journal", journal,
        "link each operation to its entry in the transaction journal (Journal/veska.db beside "
        "the trace's Log/ folder), one line each");
    app.add_option("--journal-file", journalPath, "with --journal: the journal file to read")
        ->needs(journalOption);
    // --json and --journal are left free to combine: the links are then printed as JSON. The other
    // pairs of output forms are refused while parsing.
    jsonFlag->excludes(htmlFlag)->excludes(scenarioFlag);
    journalOption->excludes(htmlFlag)->excludes(scenarioFlag);
    htmlFlag->excludes(scenarioFlag);
    app.footer(
        "Exit status: 0 done (damaged parts of the file are reported on standard error), 1 no such "
        "operation, 2 usage, 3 the file cannot be read or holds no trace entry.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive here as exceptions, for which exit() returns 0. CLI11's
        // various error codes all become the one usage status.
        return app.exit(e) == 0 ? 0 : kUsage;
    }
    if (number != 0 && !at.empty()) {
        std::cerr << "veska-trace: give --operation or --at, not both\n";
        return kUsage;
    }

    trace::Day day;
    std::string error;
    if (!trace::LoadTrace(file, day, error, terminal)) {
        std::cerr << "veska-trace: " << error << "\n";
        return kUnreadable;
    }
    // Pointers, not copies: what they point at must stay in place until the output is written.
    std::vector<const trace::Operation*> chosen;
    if (!trace::SelectOperations(day, number, at, chosen, error)) {
        std::cerr << "veska-trace: " << error << "\n";
        return kNoSuchOperation;
    }
    // Printed only once the selection has succeeded; warnings leave the exit status alone.
    for (const auto& w : day.warnings) std::cerr << "veska-trace: " << file << ": " << w << "\n";

    if (scenario) {
        if (chosen.size() != 1) {
            std::cerr << "veska-trace: --scenario replays one operation: choose it with "
                         "--operation N or --at HH:MM (the file holds "
                      << day.operations.size() << ")\n";
            // A day without operations has nothing to choose, hence status 1. With three
            // operations and no choice made, the user has to narrow the command, hence status 2.
            return day.operations.empty() ? kNoSuchOperation : kUsage;
        }
        trace::ScenarioOptions options;
        options.fill = fill;
        trace::Scenario s = trace::MakeScenario(*chosen.front(), options);
        // Gaps go to standard error so that standard output stays valid JSON.
        for (const auto& gap : s.gaps) std::cerr << "veska-trace: " << gap << "\n";
        // The replace handler puts U+FFFD where a string is not valid UTF-8; the default handler
        // would throw in the middle of the output.
        std::cout << s.json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return 0;
    }
    if (journal) {
        if (journalPath.empty()) journalPath = trace::JournalBeside(file);
        std::map<int, trace::JournalLink> links;
        // Links are made for the whole day, and the choice of operations is applied only when
        // printing.
        if (!trace::LinkJournal(day, journalPath, links, error)) {
            std::cerr << "veska-trace: the journal cannot be read: " << error << "\n";
            return kUnreadable;
        }
        trace::PrintLinks(std::cout, chosen, links, json);
        return 0;
    }
    // At most one of these flags is set, as the parser refuses them together; plain text is the
    // default.
    if (json) {
        trace::PrintJsonLines(std::cout, day, chosen);
    } else if (html) {
        trace::WriteHtml(std::cout, day, chosen);
    } else {
        trace::PrintDay(std::cout, day, chosen);
    }
    return 0;
}
