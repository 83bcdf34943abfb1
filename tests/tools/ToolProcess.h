// The tools run as their users run them: separate processes, found where the build put them
// (started and waited for as every child of the tests is: tests/support/ChildProcess.h).
#ifndef VESKA_TESTS_TOOLS_TOOLPROCESS_H
#define VESKA_TESTS_TOOLS_TOOLPROCESS_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace tools_test {

struct RunResult {
    int status = -1;  // exit status; -1 when it had to be killed
    std::string out;
    std::string err;
};

// Runs program to its end (killed after timeoutMs), feeding it input on standard input.
RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
                  int timeoutMs = 20000, const std::string& input = "");

// Starts program in the background, its output thrown away; Finish waits for its exit status
// (-1 when it had to be killed).
pid_t Start(const std::string& program, const std::vector<std::string>& args);
int Finish(pid_t pid, int timeoutMs);

// The terminal simulator, running in the background on a pty of its own.
class Simulator {
  public:
    // args after the program name; --pty is the default. Standard error goes to a file.
    explicit Simulator(const std::vector<std::string>& args);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // The slave path it printed first ("" when it did not start).
    const std::string& path() const { return path_; }
    // Sends sig and waits for the exit status (-1 when it had to be killed).
    int stop(int sig = 15, int timeoutMs = 5000);
    int wait(int timeoutMs);
    // Everything it wrote on standard error: the dialogue.
    std::string log() const;
    // Waits until the log holds text (the simulator logs a frame once it has read it).
    bool awaitLog(const std::string& text, int timeoutMs = 3000) const;

  private:
    std::unique_ptr<testing_support::Program> program_;
    std::string path_;
    std::string logFile_;
    int status_ = -1;
};

// COM1 of the working directory's configuration on pty, every wait 1 second.
std::string LineConfig(const std::string& pty, bool ack = false, bool crc = false);

// Writes a file in the current directory and returns its name.
std::string WriteScenario(const std::string& name, const std::string& json);

}  // namespace tools_test

#endif
