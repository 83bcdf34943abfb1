#include "tests/tools/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/IniWriter.h"

namespace tools_test {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits for pid until the deadline; kills it when the deadline passes.
int Reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(2000);
    }
}

}  // namespace

RunResult RunTool(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
                  const std::string& input) {
    RunResult r;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return r;
    std::vector<char*> argv = Argv(program, args);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    close(in[1]);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && MsLeft(deadline) > 0) {
        if (poll(p, 2, MsLeft(deadline)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || p[i].revents == 0) continue;
            char buf[4096];
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                close(p[i].fd);
                p[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& q : p)
        if (q.fd >= 0) close(q.fd);
    r.status = Reap(pid, deadline);
    return r;
}

pid_t Start(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv = Argv(program, args);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int Finish(pid_t pid, int timeoutMs) {
    return Reap(pid, Clock::now() + std::chrono::milliseconds(timeoutMs));
}

Simulator::Simulator(const std::vector<std::string>& args) {
    char name[] = "simulator-XXXXXX";
    int logFd = mkstemp(name);
    logFile_ = name;
    int out[2];
    if (logFd < 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> argv = Argv(VESKA_TPE_SIM, args);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        dup2(logFd, 2);
        execv(VESKA_TPE_SIM, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(logFd);
    out_ = out[0];
    // The first line is the pty's path.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && MsLeft(deadline) > 0) {
        struct pollfd p {
            out_, POLLIN, 0
        };
        if (poll(&p, 1, MsLeft(deadline)) <= 0) continue;
        if (read(out_, &c, 1) != 1) break;
        line += c;
    }
    if (!line.empty() && line.back() == '\n') path_ = line.substr(0, line.size() - 1);
}

Simulator::~Simulator() {
    if (pid_ > 0) stop(SIGKILL, 2000);
    if (out_ >= 0) close(out_);
    if (!logFile_.empty()) unlink(logFile_.c_str());
}

int Simulator::stop(int sig, int timeoutMs) {
    if (pid_ > 0) kill(pid_, sig);
    return wait(timeoutMs);
}

int Simulator::wait(int timeoutMs) {
    if (pid_ > 0) {
        status_ = Reap(pid_, Clock::now() + std::chrono::milliseconds(timeoutMs));
        pid_ = -1;
    }
    return status_;
}

std::string Simulator::log() const {
    std::ifstream in(logFile_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    std::ofstream(name, std::ios::binary | std::ios::trunc) << json;
    return name;
}

}  // namespace tools_test
