/*
 * Runs child programs with their standard output and error output on pipes, and gathers what they
 * write and how they end. spawn sets up the pipes for both ways of use: Run reads both to their
 * end and then reaps the process, while a Child stays alive and hands out its lines from a buffer.
 * Waiting for a program's end is bound by a deadline, after which it gets SIGKILL and its status
 * is -1.
 */
#include "tests/trace/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace tracetest {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as a wait without end. The cast drops
// fractions, so 0.6 ms left gives 0 and counts as expired.
int remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

pid_t spawn(const std::vector<std::string>& argv, int& out, int& err) {
    int o[2], e[2];
    // Close-on-exec keeps these descriptors out of the child; the copies dup2 makes at 1 and 2 do
    // not carry the flag and stay open.
    if (pipe2(o, O_CLOEXEC) != 0) return -1;
    if (pipe2(e, O_CLOEXEC) != 0) {
        close(o[0]);
        close(o[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_adddup2(&actions, e[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The write ends must be closed here, or reads in the parent would never see the end of
    // output.
    close(o[1]);
    close(e[1]);
    out = o[0];
    err = e[0];
    return pid;
}

// Reads what is there from fd into text; false at end of output.
bool drain(int fd, std::string& text) {
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    return n > 0;
}

int reap(pid_t pid, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        // Tried before the deadline is checked, so even with timeoutMs 0 a child that has already
        // ended gives its own status.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (remaining(deadline) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(5000);
    }
}

}  // namespace

Outcome Run(const std::vector<std::string>& argv, int timeoutMs) {
    Outcome result;
    int out = -1, err = -1;
    pid_t pid = spawn(argv, out, err);
    if (pid < 0) return result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && remaining(deadline) > 0) {
        // poll skips a descriptor of -1; a pipe at its end would otherwise report at once each
        // time and make the loop spin.
        struct pollfd fds[2] = {{outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
        if (poll(fds, 2, remaining(deadline)) <= 0) continue;
        if (fds[0].revents) outOpen = drain(out, result.out);
        if (fds[1].revents) errOpen = drain(err, result.err);
    }
    close(out);
    close(err);
    // A pipe still open means the time ran out, so no more is granted; otherwise the program has
    // 1000 ms to exit.
    result.status = reap(pid, outOpen || errOpen ? 0 : 1000);
    return result;
}

Child::Child(const std::vector<std::string>& argv) {
    pid_ = spawn(argv, out_, err_);
}

Child::~Child() {
    if (pid_ > 0) wait(0);
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

std::string Child::readLine(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One read may bring several lines: from "a\nb\nc" this call returns "a", the next "b",
        // and "c" stays until its newline comes.
        size_t eol = pending_.find('\n');
        if (eol != std::string::npos) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            return line;
        }
        struct pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (remaining(deadline) == 0 || poll(fds, 2, remaining(deadline)) <= 0) return "";
        if (fds[1].revents) drain(err_, errText_);
        if (fds[0].revents && !drain(out_, pending_)) return "";
    }
}

int Child::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    // Its error output is read while it runs, so that a full pipe never stops it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = -1;
    for (;;) {
        struct pollfd fds[1] = {{err_, POLLIN, 0}};
        if (poll(fds, 1, 5) > 0 && fds[0].revents) drain(err_, errText_);
        int raw = 0;
        pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            break;
        }
        if (remaining(deadline) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &raw, 0);
            break;
        }
    }
    while (drain(err_, errText_)) {
    }
    // Makes a later wait or stop return -1 without signalling a process number that may by then
    // belong to another program.
    pid_ = -1;
    return status;
}

int Child::stop(int timeoutMs) {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return wait(timeoutMs);
}

std::string Child::errors() {
    return errText_;
}

}  // namespace tracetest
