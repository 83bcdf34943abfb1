// veska-ecr: runs one operation of the library from the shell, exactly as a cash-register
// application would through the public interface, and shows what happened.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/ExitStatus.h"
#include "tools/ecr/CardNumbers.h"
#include "tools/ecr/ContainerBuilder.h"
#include "tools/ecr/Doctor.h"
#include "tools/ecr/Host.h"
#include "tools/ecr/Interrupts.h"
#include "tools/ecr/JournalCommand.h"
#include "tools/ecr/OperationTable.h"
#include "tools/ecr/Report.h"
#include "tools/ecr/TraceCause.h"
#include "tools/ecr/doctor/Files.h"
#include "veska_api.h"
#include "veska_version.h"

namespace {

constexpr int kUsage = common::kExitUsage;

// The command line's values, bound to the options before the parse. The operations' subcommands
// share the same fields, which works because a run accepts just one subcommand.
struct Arguments {
    std::string dir;
    int port = 1;
    bool json = false;
    bool showCardNumbers = false;
    std::vector<std::string> items;
    std::string dc;
    std::vector<std::string> inputs;
    bool inputRaw = false;
};

// The cast to unsigned char matters: tolower is undefined for negative values, which a plain char
// above 127 can have.
std::string Lower(const char* s) {
    std::string out;
    for (; *s; ++s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
    return out;
}

// Falls back to "." when the path cannot be read or does not fit, so the paths built from it still
// point to the current directory.
std::string CurrentDir() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
}

// Today's trace file, named the way the library names it.
std::string TodaysTrace(const std::string& dir) {
    return dir + "/Log/" + doctor::todaysTraceName();
}

// The same, when it is there.
std::string TracePath(const std::string& dir) {
    const std::string path = TodaysTrace(dir);
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? path : "";
}

// With --json, standard output carries the report alone: what the library prints there while
// it configures goes to standard error instead.
class StdoutToStderr {
  public:
    // The flush sends text already buffered to the real standard output before the descriptor
    // changes. If dup fails, saved_ stays -1 and nothing is redirected, since there would be no
    // way back.
    explicit StdoutToStderr(bool on) {
        if (!on) return;
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    // Flushes first, while descriptor 1 still leads to standard error; otherwise text left in the
    // buffer would come out later in the middle of the JSON.
    ~StdoutToStderr() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    int saved_ = -1;
};

// Runs one operation from request to report: builds the container, makes the API object, hooks the
// display, print and input callbacks to Host, runs the operation and prints the outcome. Returns
// the process's exit status.
int Run(const ecr::Operation& op, const Arguments& a) {
    ecr::ContainerBuilder builder;
    // A bad item ends the run here, before the library is created, so nothing has been sent to the
    // terminal.
    for (const auto& item : a.items) {
        std::string error;
        if (!builder.add(item, error)) {
            std::cerr << "veska-ecr: --item: " << error << "\n";
            return kUsage;
        }
    }
    ecr::Outcome o;
    o.operation = &op;
    o.port = a.port;
    o.dir = CurrentDir();
    o.request = builder.build(a.dc);
    ecr::ShowCardNumbers(a.showCardNumbers);
    ecr::Host& host = ecr::Host::Get();
    host.configure(a.json, a.inputs, a.inputRaw);
    ecr::Interrupts interrupts;
    // Marked before newAPI, so that the search for a cause can leave out what earlier runs wrote
    // to the same day's file.
    const std::string traceBefore = TodaysTrace(o.dir);
    const long long traceMark = ecr::TraceCause::Mark(traceBefore);

    {
        // Lives until the end of this block, past delAPI, so the library's output during creation,
        // operation and removal is covered, and standard output is back before the report is
        // printed. The early return restores it too.
        StdoutToStderr redirect(a.json);
        VESKA_ECR_INTERFACE::API_Interface* base = VESKA_ECR_INTERFACE::newAPI(a.port);
        auto* api = dynamic_cast<VESKA_ECR_INTERFACE::VESKAAPI*>(base);
        // A status other than 0 is reported and kept in the outcome, but does not stop the run:
        // the operation is still tried.
        o.configured = base->getAPIStatus() == 0;
        if (!o.configured)
            std::cerr << "veska-ecr: the configuration could not be read: " << o.dir
                      << "/Config/ECREFTApi.ini (run veska-ecr doctor)\n";
        // The cast gives null when the object is of another type; base is still valid then and has
        // to be given back through delAPI.
        if (api == nullptr) {
            std::cerr << "veska-ecr: newAPI did not return the library's API object\n";
            VESKA_ECR_INTERFACE::delAPI(base);
            return common::kExitFailed;
        }
        api->setDisplayFunction(ecr::Host::OnDisplay);
        api->setPrintFunction(ecr::Host::OnPrint);
        api->setECRInputFunction(ecr::Host::OnInput);
        const auto start = std::chrono::steady_clock::now();
        // The API object is known to the interrupt handling only around the operation. It is taken
        // back with nullptr before delAPI, so no pointer to a deleted object stays behind.
        interrupts.during(api);
        op.run(*api, o.request, &o.resultItem, &o.response);
        interrupts.during(nullptr);
        // Covers the operation alone; creating and deleting the API object are outside the
        // measured time.
        o.elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        host.endReceipt();
        VESKA_ECR_INTERFACE::delAPI(base);
    }
    std::string abortResult;
    if (interrupts.aborted(&abortResult))
        std::cerr << "veska-ecr: after the abort request the terminal answered as shown below\n";
    o.tracePath = TracePath(o.dir);
    // The mark belongs to the file it was taken in. If the day changed during the run, the trace
    // path differs from traceBefore and the new file is searched from 0; a mark of 5000 from
    // yesterday's file would skip entries there.
    if (o.libraryFailure() && !o.tracePath.empty())
        o.cause = ecr::TraceCause::Find(o.tracePath, o.tracePath == traceBefore ? traceMark : 0);
    if (a.json) {
        ecr::PrintJson(o, host);
    } else {
        ecr::PrintText(o, host);
    }
    return o.exitStatus();
}

}  // namespace

// Declares the options, makes one subcommand per entry of the operation table, parses, and hands
// the chosen operation to Run.
int main(int argc, char** argv) {
    Arguments a;
    CLI::App app{
        "Runs one operation of the VESKA cash-register library against the terminal configured in "
        "DIR/Config/ECREFTApi.ini, through the library's public interface, and shows the "
        "terminal's "
        "display and print requests, the result code with its message, the response container and "
        "the time taken.\n"
        "Input requests of the terminal are answered with the --input values in order, then from "
        "standard input; each answer goes back as item 0022 holding the text (--input-raw: the "
        "text "
        "is the container itself).\n"
        "Exit status: 0 when the result code is 0000 (and for an Abort, which returns none), 1 for "
        "any other code of the terminal, 2 for bad usage, 3 when the library could not complete "
        "the operation (1068, 106B, 106C, 1100, or no configuration); then the cause found in the "
        "day's trace is shown.",
        "veska-ecr"};
    app.set_version_flag("--version", std::string("veska-ecr ") + VESKA_API_VERSION_STRING);
    // Inherited by the subcommands made after these calls.
    app.ignore_case();
    app.fallthrough();
    app.require_subcommand(1);
    app.add_option("--dir", a.dir,
                   "Working directory holding Config/ and Log/ (default: the current one)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--port", a.port,
                   "Port number given to newAPI (devicePortN in the configuration)")
        ->check(CLI::Range(0, 65535));
    app.add_flag("--json", a.json, "Print the outcome as one JSON object");
    app.add_flag("--show-card-numbers", a.showCardNumbers,
                 "Show card numbers whole; by default they keep their first 6 and last 4 digits");

    // Ties each subcommand to its operation for the lookup after the parse. The pointers are used
    // long after the loop, so Operations() has to return a table that lives on.
    std::vector<std::pair<CLI::App*, const ecr::Operation*>> subcommands;
    for (const ecr::Operation& op : ecr::Operations()) {
        CLI::App* sub =
            app.add_subcommand(Lower(op.name), std::string(op.help) + " (" + op.fct + ")");
        // ResponseOnly operations get neither --item nor --dc, so giving one is a usage error;
        // their request is built from an empty list and an empty string.
        if (op.outputs != ecr::Operation::Outputs::ResponseOnly) {
            sub->add_option(
                   "--item", a.items,
                   "A request item TAG=VALUE, in order; a group TAG (A...) takes no value and "
                   "holds the items after it")
                ->type_name("TAG=VALUE");
            sub->add_option("--dc", a.dc, "Raw request container, put before the --item items")
                ->type_name("RAW");
        }
        sub->add_option("--input", a.inputs,
                        "Answer to the terminal's next input request (repeatable)")
            ->type_name("TEXT");
        sub->add_flag("--input-raw", a.inputRaw,
                      "Send the --input texts as containers, not as item 0022");
        sub->footer(
            "Also: --dir DIR, --port N, --json, --show-card-numbers, before or after the "
            "operation's name.");
        subcommands.emplace_back(sub, &op);
    }
    // These two are not in subcommands: the loop after the parse matches neither, and main then
    // returns 0.
    AddDoctorCommand(app);
    AddJournalCommand(app);
    app.footer("Operation names are case-insensitive. veska-ecr OPERATION --help for its options.");
    // Runs inside app.parse(), so the directory has changed before Run asks for the current one
    // and opens Config/ and Log/ below it. The directory check on --dir does not prove it may be
    // entered; a failing chdir is thrown as a parse error and ends with the usage status.
    app.parse_complete_callback([&a] {
        if (!a.dir.empty() && chdir(a.dir.c_str()) != 0)
            throw CLI::ValidationError("--dir", a.dir + ": " + std::strerror(errno));
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error. It returns 0 for --help and
        // --version; CLI11's various error codes all become the one usage status.
        return app.exit(e) == 0 ? 0 : kUsage;
    }
    for (const auto& [sub, op] : subcommands)
        if (sub->parsed()) return Run(*op, a);
    return 0;
}
