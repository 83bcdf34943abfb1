/*
 * Wraps the tests' child process helpers for running the tools: one-shot runs, background starts,
 * and a simulator object that lives as long as its scope. Simulator sends the child's standard
 * error to a temporary file and takes the first line of its output as its path. Its log methods
 * read that file, while stop and wait share one stored exit status, -1 until a result is known.
 */
#include "tests/tools/ToolProcess.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/IniWriter.h"

namespace tools_test {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

RunResult RunTool(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
                  const std::string& input) {
    testing_support::ProgramOptions options;
    options.input = input;
    const testing_support::ProgramResult done =
        testing_support::RunProgram(Argv(program, args), timeoutMs, options);
    RunResult r;
    r.status = done.status;
    r.out = done.out;
    r.err = done.err;
    return r;
}

pid_t Start(const std::string& program, const std::vector<std::string>& args) {
    return testing_support::StartProgram(Argv(program, args));
}

int Finish(pid_t pid, int timeoutMs) {
    return testing_support::WaitChild(pid, timeoutMs);
}

// If the log file cannot be created, nothing is started: path() stays empty, and stop and wait
// return -1.
Simulator::Simulator(const std::vector<std::string>& args) {
    char name[] = "simulator-XXXXXX";
    const int logFd = mkstemp(name);
    if (logFd < 0) return;
    // The file just has to exist under a unique name; the child gets the name, not this
    // descriptor.
    close(logFd);
    logFile_ = name;
    testing_support::ProgramOptions options;
    options.errors = testing_support::ErrorOutput::ToFile;
    options.errorFile = logFile_;
    program_ = std::make_unique<testing_support::Program>(Argv(VESKA_TPE_SIM, args), options);
    // The first line is the pty's path.
    path_ = program_->readLine(5000);
}

Simulator::~Simulator() {
    // The child is ended before its log file is removed.
    stop(SIGKILL, 2000);
    if (!logFile_.empty()) unlink(logFile_.c_str());
}

int Simulator::stop(int sig, int timeoutMs) {
    if (program_ != nullptr && program_->started()) status_ = program_->stop(timeoutMs, sig);
    return status_;
}

int Simulator::wait(int timeoutMs) {
    if (program_ != nullptr && program_->started()) status_ = program_->wait(timeoutMs);
    return status_;
}

std::string Simulator::log() const {
    std::ifstream in(logFile_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text is looked for before the deadline is tested, so a time-out of 0 still looks once.
bool Simulator::awaitLog(const std::string& text, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (log().find(text) != std::string::npos) return true;
        if (Clock::now() >= deadline) return false;
        usleep(10000);
    }
}

std::string LineConfig(const std::string& pty, bool ack, bool crc) {
    testing_support::IniOptions ini;
    ini.device = pty;
    ini.ack = ack ? 1 : 0;
    ini.crc = crc ? 1 : 0;
    return testing_support::IniText(ini);
}

std::string WriteScenario(const std::string& name, const std::string& json) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // name is returned.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << json;
    return name;
}

}  // namespace tools_test
