#include "tools/ecr/doctor/Probe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "message/ResultCodes.h"
#include "tools/ecr/doctor/Config.h"
#include "tools/ecr/doctor/Files.h"
#include "veska_api.h"

namespace doctor {

namespace {

// A terminal in its own setting answers an echo test at once: the doctor's trials wait a few
// seconds at most, whatever the configured wait.
constexpr int kTrialMaxSeconds = 3;
// A terminal left with part of a frame gives it up within this quiet.
constexpr int kSettleMs = 1000;

struct EchoResult {
    int status = 0;    // getAPIStatus()
    std::string code;  // "" when the library returned no result item
    long long ms = 0;
};

EchoResult libraryEcho(int port) {
    using Clock = std::chrono::steady_clock;
    EchoResult e;
    VESKA_ECR_INTERFACE::API_Interface* api =
        VESKA_ECR_INTERFACE::newAPI(static_cast<unsigned short>(port));
    e.status = api->getAPIStatus();
    if (e.status == 0) {
        std::string result, response;
        const auto start = Clock::now();
        api->EchoTest("", &result, &response);
        e.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        e.code = result.size() == 12 ? result.substr(8, 4) : "";
    }
    VESKA_ECR_INTERFACE::delAPI(api);
    std::fflush(stdout);
    return e;
}

bool failed(const EchoResult& e) {
    // Busy ("106C") cannot be the probe's own answer: it runs alone.
    return e.code.empty() || VeskaConsts::madeByLibrary(e.code.c_str());
}

// The seconds the library may wait for the echo test's answer.
std::string waitText(int ackSeconds, int oprSeconds, bool ack) {
    std::string text = "up to " + std::to_string(std::max(oprSeconds, 0)) + " s for the answer";
    if (ack)
        text += ", after up to 3 x " + std::to_string(std::max(ackSeconds, 0)) +
                " s for its acknowledgement";
    return text;
}

// In the configuration file's own words: the lines that make the library speak as the
// terminal does.
std::string settingMend(const std::string& cwd, LineSetting from, LineSetting to) {
    std::vector<std::string> lines;
    if (from.ack != to.ack) lines.push_back(std::string("ACK = ") + (to.ack ? "1" : "0"));
    if (from.crc != to.crc) lines.push_back(std::string("CRC = ") + (to.crc ? "1" : "0"));
    std::string text = "in the [PARAM] section of " + cwd + "/" + kConfigPath + ", write ";
    for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : " and ") + lines[i];
    return text + " (or set the terminal to " + from.words() + ")";
}

// The configured setting first, then the other checksum, then the other dialogue.
std::vector<LineSetting> trialOrder(LineSetting configured) {
    return {configured,
            {configured.ack, !configured.crc},
            {!configured.ack, configured.crc},
            {!configured.ack, !configured.crc}};
}

// The library's echo test did not get its answer: what it ended with, and how to mend it.
void reportFailure(Report& r, const EchoResult& e, bool network, const std::string& inAny) {
    const std::string took = std::to_string(e.ms) + " ms";
    const std::string trace = "veska-trace Log/" + todaysTraceName() + " shows the dialogue";
    if (e.code == "106B") {
        r.fail("no answer from the terminal: the echo test ended with 106B after " + took + inAny,
               (network ? "the connection was made but nothing came back: check that the "
                          "terminal is in cash-register mode over IP and that ACK and CRC match "
                          "its settings; "
                        : "check the cable and that the terminal is on and in cash-register "
                          "mode; BAUDRATE, ACK and CRC must match the terminal's settings; ") +
                   trace);
        return;
    }
    const char* message = e.code.empty() ? nullptr : VeskaConsts::resultMessage(e.code.c_str());
    r.fail("the echo test failed after " + took + " with " +
               (e.code.empty() ? "no result" : e.code) +
               (message != nullptr ? std::string(" (") + message + ")" : "") + inAny,
           trace);
}

}  // namespace

void probe(Report& r, const ProbeTarget& t, const std::string& cwd) {
    r.heading("Echo test on the line");
    r.info("an echo test (F00F) on port " + std::to_string(t.port) + ", in " +
           t.configured.words() + " (" + t.configured.keys() + "): waiting " +
           waitText(t.ackSeconds, t.oprSeconds, t.configured.ack));
    std::cout.flush();
    const EchoResult e = libraryEcho(t.port);
    if (e.status != 0) {
        std::cout << "\n";
        r.fail("the library could not configure itself (status " + std::to_string(e.status) + ")",
               "");
        return;
    }
    const std::string took = std::to_string(e.ms) + " ms";
    if (e.code == "0000") {
        r.ok("the terminal answered the echo test in " + took + " (0000)");
    } else if (!failed(e)) {
        const char* message = VeskaConsts::resultMessage(e.code.c_str());
        r.ok("the terminal answered the echo test in " + took + ", with code " + e.code +
             (message != nullptr ? std::string(" (") + message + ")" : "") + ": the line works");
    } else {
        r.info("the echo test ended with " + (e.code.empty() ? std::string("no result") : e.code) +
               " after " + took);
    }

    // The library answers in more than one setting: the terminal's own is read off the line.
    if (!t.reachable) {
        r.info(
            "the terminal's dialogue and checksum settings are not checked: it connects to "
            "the till");
        if (failed(e)) reportFailure(r, e, t.network, "");
        return;
    }
    const int trialSeconds = std::min(std::max(t.oprSeconds, 1), kTrialMaxSeconds);
    r.info(
        "the terminal's own dialogue and checksum: an echo test of the doctor's in each "
        "setting until one is answered, waiting up to " +
        std::to_string(trialSeconds) + " s each:");
    std::cout.flush();
    DialogueProbe line(t.endpoint, t.settings, trialSeconds * 1000, kSettleMs);
    if (!line.error().empty()) r.info("  the doctor cannot open the line: " + line.error());
    DialogueProbe::Trial found;
    for (const LineSetting& form : trialOrder(t.configured)) {
        if (!line.error().empty()) break;
        const DialogueProbe::Trial trial = line.run(form);
        r.info("  sent in " + form.keys() + ": " +
               (trial.answered ? "answered, in " + trial.terminal.keys() : "no answer"));
        std::cout.flush();
        if (trial.answered) {
            found = trial;
            break;
        }
    }
    if (!found.answered) {
        if (failed(e)) {
            reportFailure(r, e, t.network, ", in any of the four ACK and CRC settings");
        } else {
            r.info(
                "the terminal did not answer the doctor's own echo test: its settings are not "
                "checked");
        }
        return;
    }
    if (found.terminal == t.configured) {
        if (failed(e)) {
            reportFailure(r, e, t.network, "");
        } else {
            r.ok("the terminal speaks " + t.configured.words() + ", as configured (" +
                 t.configured.keys() + ")");
        }
        return;
    }
    r.fail("the terminal answers in " + found.terminal.words() + " (" + found.terminal.keys() +
               "), not in " + t.configured.words() + " as configured (" + t.configured.keys() + ")",
           settingMend(cwd, t.configured, found.terminal));
}

}  // namespace doctor
