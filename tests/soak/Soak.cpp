// The soak: thousands of operations against a terminal that misbehaves at random, in both
// dialogues, on one library instance. It checks that no operation hangs, that every operation
// ends with the result its fault calls for, that the resident size stays flat and that no file
// descriptor leaks, and prints the figures. Run by scripts/soak; not part of the test suite.
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "message/CPostProcess.h"
#include "message/VeskaConsts.h"
#include "tests/soak/SoakTerminal.h"
#include "tests/support/IniWriter.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/Workspace.h"
#include "veska_api.h"

using soak::Fault;
using soak::SoakTerminal;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

using Clock = std::chrono::steady_clock;

// AddressSanitizer keeps freed memory in quarantine: the resident size then says nothing.
using testing_support::kSanitized;

// Counts the entries of /proc/self/fd. The iterator holds a descriptor of its own while it reads
// the directory, so each count includes it: figures are to be compared with each other, not taken
// as absolute.
size_t openDescriptors() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Takes the second field of statm, the resident pages, and turns it into kB: with 4096-byte pages,
// 500 pages give 500 * 4 = 2000 kB. A failure to open or parse the file gives a negative figure.
long residentKb() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// User plus system time of the whole process, so the terminal's thread and the watchdog are
// counted along with the operations.
double cpuSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The device path comes from a terminal that already exists, so this runs after the pty is made
// and before newAPI.
void configure(testing_support::Workspace& ws, const std::string& device, bool ack) {
    testing_support::IniOptions ini;
    ini.device = device;
    ini.ack = ack ? 1 : 0;
    ini.trcMode = 1;
    // The library's own values, which the soak has always run with.
    ini.endDayTimeout = 120;
    ini.callbackTimeout = 5;
    ini.eTopUpTimeout = 40;
    ws.writeConfig(testing_support::IniText(ini));
}

struct Line {
    std::unique_ptr<SoakTerminal> terminal;
    API_Interface* api = nullptr;
};

// A terminal on a new pty and an API object configured for it, with waits shorter than the
// configuration can say, to spend the run on operations rather than on time-outs.
void open(Line& line, testing_support::Workspace& ws, bool ack, int waitMs) {
    // The API object goes first, while its terminal still exists, and the old terminal's thread is
    // joined before a new one starts. The waits are set last, on the g_postProcess in place after
    // newAPI, so every reopening has to set them again.
    if (line.api != nullptr) VESKA_ECR_INTERFACE::delAPI(line.api);
    line.terminal.reset();
    line.terminal = std::make_unique<SoakTerminal>(ack);
    configure(ws, line.terminal->path(), ack);
    line.api = VESKA_ECR_INTERFACE::newAPI(1);
    g_postProcess->ackTimeout = waitMs;
    g_postProcess->setTimeouts(waitMs, waitMs, waitMs, waitMs);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Operations against a terminal with random faults: hangs, results, memory, descriptors."};
    int operations = 10000;
    double faultRate = 0.1;
    unsigned key = 1;
    int waitMs = 300;
    int block = 1000;
    app.add_option("-n,--operations", operations, "number of operations")
        ->check(CLI::PositiveNumber);
    app.add_option("-f,--fault-rate", faultRate, "share of operations with a fault")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("-k,--key", key, "starting value of the random choices (same key, same run)");
    app.add_option("-w,--wait-ms", waitMs, "acknowledgement and response time-outs")
        ->check(CLI::Range(50, 5000));
    app.add_option("-b,--block", block, "operations per dialogue before switching to the other")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);

    testing_support::Workspace ws;
    std::mt19937 random(key);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    // Starts at 1 because 0 is Fault::None: a drawn fault is a real one, 1 to 12.
    std::uniform_int_distribution<int> anyFault(1, soak::kFaultCount - 1);
    std::uniform_int_distribution<int> anyOperation(0, 2);
    std::uniform_int_distribution<int> displays(0, 2);
    // Indexed by op, in the order of the branches that make the call: 0 Payment, 1 EchoTest, 2
    // Abort. The terminal is told the function from this table, so the two must stay in step.
    const char* const kFunctions[] = {"F003", "F00F", "F007"};

    // A hang is the one failure that would keep this program from reporting: a watchdog ends it.
    std::atomic<long> operationStartMs{-1};
    std::atomic<bool> finished{false};
    // Grows with the waits, so that an operation that is merely slow is not taken for a hang: with
    // the default of 300 ms it is 10 * (900 + 1000) + 5000 = 24000 ms.
    const int hangMs = 10 * (3 * waitMs + 1000) + 5000;
    // Looks every 200 ms at the start time the main thread publishes; a negative one means that no
    // operation is running.
    std::thread watchdog([&] {
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            long started = operationStartMs;
            long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           Clock::now().time_since_epoch())
                           .count();
            if (started >= 0 && now - started > hangMs) {
                fprintf(stderr, "HANG: an operation has not returned after %d ms\n", hangMs);
                // The main thread is stuck inside the library and cannot be unwound or joined, so
                // the process ends at once, without destructors. Status 3 tells a hang from a
                // failed check, which returns 1.
                std::_Exit(3);
            }
        }
    });

    Line line;
    bool ack = false;
    open(line, ws, ack, waitMs);
    // The baseline is taken with one line open, the same state in which the later counts are made.
    const size_t descriptorsAtStart = openDescriptors();
    size_t descriptorsMax = descriptorsAtStart, descriptorsMin = descriptorsAtStart;
    long residentAfterWarmUp = -1, residentMax = 0;
    std::map<std::string, std::map<std::string, int>> results;  // fault -> code -> count
    int mismatches = 0, reopened = 0;
    double longestMs = 0;
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();

    for (int i = 0; i < operations; ++i) {
        // The first block runs on the line opened above, in the plain dialogue. With the defaults
        // the dialogue then changes at operations 1000, 2000 and so on up to 9000.
        if (i > 0 && i % block == 0) {
            ack = !ack;
            open(line, ws, ack, waitMs);
            ++reopened;
            size_t fds = openDescriptors();
            descriptorsMax = std::max(descriptorsMax, fds);
            descriptorsMin = std::min(descriptorsMin, fds);
        }
        // The kind of fault is drawn only when there is to be one. Another fault rate therefore
        // shifts every later draw, and a run is repeated only by the same key with the same
        // options.
        const Fault fault =
            share(random) < faultRate ? static_cast<Fault>(anyFault(random)) : Fault::None;
        const int op = anyOperation(random);
        const std::string fct = kFunctions[op];
        // The plan must be in place before the call: the terminal answers the first frame from it,
        // and this also ends any settling left from the operation before.
        line.terminal->play(fct, fault, displays(random));

        // A value the library never touched shows up as <unset> in the results, apart from an
        // empty one.
        std::string dc2 = "unset", dc3 = "unset";
        const auto opStart = Clock::now();
        operationStartMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(opStart.time_since_epoch())
                .count();
        if (op == 0) {
            line.api->Payment("00040004 100", &dc2, &dc3);
        } else if (op == 1) {
            line.api->EchoTest("", &dc2, &dc3);
        } else {
            line.api->Abort("", &dc2);
        }
        // Cleared before the checks and the settling, which are not part of the operation's time.
        operationStartMs = -1;
        longestMs = std::max(
            longestMs, std::chrono::duration<double, std::milli>(Clock::now() - opStart).count());

        // The expected code depends on the dialogue as well as on the fault: a plain abort expects
        // no result whatever the terminal does.
        const std::string expected = soak::ExpectedCode(fault, op == 2, ack);
        // Only a lone result item is reduced to its code: "000800040000" has 12 characters and the
        // right start, and gives "0000". An empty string stays empty. Anything else is kept whole
        // between angle brackets, so it cannot equal an expected code and is counted as a
        // mismatch.
        const std::string code = dc2.size() == 12 && dc2.compare(0, 8, "00080004") == 0
                                     ? dc2.substr(8)
                                 : dc2.empty() ? ""
                                               : "<" + dc2 + ">";
        results[soak::FaultName(fault)][code.empty() ? "none" : code]++;
        if (code != expected) {
            ++mismatches;
            fprintf(stderr, "operation %d (%s, %s, %s): result <%s>, expected <%s>\n", i,
                    fct.c_str(), soak::FaultName(fault), ack ? "acknowledged" : "plain",
                    dc2.c_str(), expected.c_str());
        }
        // A closed master cannot be used again, so this fault needs a new pty, in the same
        // dialogue. After the other faults, late answers or repeats may still be on the line and
        // are read away first.
        if (fault == Fault::LineCloses) {
            open(line, ws, ack, waitMs);
            ++reopened;
        } else if (fault != Fault::None) {
            line.terminal->settle();
        }
        // Taken halfway through the first block, or through the run if that is shorter: after
        // operation 500 with the defaults. What the library allocates once on first use is then
        // not counted as growth.
        if (i + 1 == std::min(operations, block) / 2) residentAfterWarmUp = residentKb();
        residentMax = std::max(residentMax, residentKb());
        if ((i + 1) % 1000 == 0)
            printf("%6d operations, %5.0f s, resident %ld kB, %zu descriptors\n", i + 1,
                   std::chrono::duration<double>(Clock::now() - start).count(), residentKb(),
                   openDescriptors());
        fflush(stdout);
    }
    const double wallS = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuS = cpuSeconds() - cpuStart;
    // Read before the line is closed, so that it compares with the warm-up figure, which was also
    // taken with a line open.
    const long residentEnd = residentKb();
    VESKA_ECR_INTERFACE::delAPI(line.api);
    line.api = nullptr;
    line.terminal.reset();
    // Set before the join, which would otherwise never return; the watchdog sees it after at most
    // one sleep of 200 ms.
    finished = true;
    watchdog.join();

    // Adds the counts up again from the table, as a check that each operation left exactly one
    // result.
    int accounted = 0;
    printf("\nresults by fault (code: count; none: no result item, an abort that went out)\n");
    for (const auto& [fault, codes] : results) {
        printf("  %-20s", fault.c_str());
        for (const auto& [code, count] : codes) {
            printf(" %s: %d", code.c_str(), count);
            accounted += count;
        }
        printf("\n");
    }
    const long growth = residentEnd - residentAfterWarmUp;
    printf("\noperations %d, results accounted %d, unexpected results %d, lines reopened %d\n",
           operations, accounted, mismatches, reopened);
    printf("wall %.1f s, CPU %.1f s (%.1f%%), longest operation %.0f ms\n", wallS, cpuS,
           100.0 * cpuS / wallS, longestMs);
    printf("resident after warm-up %ld kB, at the end %ld kB (%+ld kB), highest %ld kB\n",
           residentAfterWarmUp, residentEnd, growth, residentMax);
    printf(
        "descriptors with a line open: %zu at the start, %zu to %zu at every reopening, %zu at the "
        "end\n",
        descriptorsAtStart, descriptorsMin, descriptorsMax, openDescriptors());

    if (kSanitized) printf("built with AddressSanitizer: the resident size is not checked\n");
    // Allows for some movement of the allocator: growth of 2047 kB passes, 2048 kB fails.
    const bool flat = kSanitized || growth < 2048;
    // The lowest and the highest count must both equal the baseline, so a change of a single
    // descriptor in either direction fails the run.
    const bool noLeak =
        descriptorsMin == descriptorsAtStart && descriptorsMax == descriptorsAtStart;
    if (accounted != operations || mismatches != 0 || !flat || !noLeak) {
        printf("SOAK FAILED%s%s%s\n", mismatches != 0 ? ": unexpected results" : "",
               flat ? "" : ": resident size grew", noLeak ? "" : ": descriptors leaked");
        return 1;
    }
    printf("soak passed\n");
    return 0;
}
