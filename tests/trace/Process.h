// Programs run by the tests: the trace tool, the simulator, the browser.
#ifndef VESKA_TESTS_TRACE_PROCESS_H
#define VESKA_TESTS_TRACE_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace tracetest {

struct Outcome {
    int status = -1;  // exit status; -1 when killed or not started
    std::string out;
    std::string err;
};

// Runs a program to its end (killed after timeoutMs) and collects what it wrote.
Outcome Run(const std::vector<std::string>& argv, int timeoutMs = 20000);

// A program left running while the test goes on, its standard output read line by line.
class Child {
  public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of standard output ("" on time-out or end of output).
    std::string readLine(int timeoutMs);
    // Waits for the end; -1 when it had to be killed.
    int wait(int timeoutMs);
    // Asks it to stop (SIGTERM), then waits.
    int stop(int timeoutMs);
    std::string errors();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string pending_;
    std::string errText_;
};

}  // namespace tracetest

#endif
