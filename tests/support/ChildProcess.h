// Child processes of the tests, one way for all: programs run to their end or left running
// (the tools, the simulator, a browser), and code of the test run in a forked copy of it (two
// tills, a host killed at a chosen moment). Every wait has a time-out, after which the child is
// killed, so that a hung child fails its test instead of stopping the suite.
//
// fork() copies only the thread that calls it: a lock that another thread held at that moment
// (the allocator's, the sanitizers', a trace file's mutex) stays taken for ever in the child,
// which then hangs. So programs start with posix_spawn, which runs nothing of the test in the
// child, and ForkCall is for tests that fork before they start any thread (a TerminalPeer, a
// Terminal, a std::thread): it fails the test when other threads are running.
#ifndef VESKA_TESTS_SUPPORT_CHILDPROCESS_H
#define VESKA_TESTS_SUPPORT_CHILDPROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Where a program's standard error goes.
enum class ErrorOutput {
    Collected,   // read by the test (ProgramResult::err, Program::errors())
    WithOutput,  // into standard output, in the order written, as a terminal shows them
    Discarded,
    ToFile,  // ProgramOptions::errorFile, created or emptied
};

struct ProgramOptions {
    bool readOutput = true;  // false: standard output goes to /dev/null
    ErrorOutput errors = ErrorOutput::Collected;
    std::string errorFile;
    std::string input;  // RunProgram only: its standard input (otherwise /dev/null)
};

struct ProgramResult {
    int status = -1;  // exit status; -1 when it did not start, died of a signal or was killed
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) to its end, killed after timeoutMs, and collects what it wrote.
ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs = 20000,
                         const ProgramOptions& options = {});

// A program left running while the test goes on; killed, if still running, when destroyed.
class Program {
  public:
    explicit Program(const std::vector<std::string>& argv, const ProgramOptions& options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The next line of standard output, without its end ("" on time-out or end of output).
    std::string readLine(int timeoutMs);
    // Waits for the end: its exit status, or -1 (see ProgramResult::status).
    int wait(int timeoutMs);
    // Sends sig, then waits.
    int stop(int timeoutMs, int sig = 15);
    // What it wrote on standard error so far (ErrorOutput::Collected).
    const std::string& errors() const { return errText_; }

  private:
    void drainErrors(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string pending_;
    std::string errText_;
};

// Starts argv[0] with every standard stream on /dev/null; WaitChild reaps it.
pid_t StartProgram(const std::vector<std::string>& argv);

// Runs body in a forked copy of the test; what it returns is the child's exit status (3 when
// it throws). Only while no other thread runs: see above.
pid_t ForkCall(const std::function<int()>& body);

// Waits for a child: its exit status, or -1 when it died of a signal or was still running
// after timeoutMs (it is then killed and reaped). *waitStatus, when given, takes waitpid's
// status, for the tests of how a child died (WIFSIGNALED, WTERMSIG).
int WaitChild(pid_t pid, int timeoutMs, int* waitStatus = nullptr);

// The threads of this process, as /proc tells them.
int ThreadCount();

}  // namespace testing_support

#endif
