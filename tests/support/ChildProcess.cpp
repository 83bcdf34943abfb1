/*
 * Starts child processes with chosen standard streams, collects what they write and reaps them
 * within a time limit. RunProgram, Program and StartProgram all start their child through spawn(),
 * which hands the parent's pipe ends to the caller to close. Output is read while the child runs,
 * because a child blocked on a full pipe would never end. WaitChild() is the last step for a child
 * that overruns: it kills and reaps it. ForkCall() goes its own way, with fork() and a check on
 * the number of threads.
 */
#include "tests/support/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative time-out as no limit at all. Less than a full
// millisecond counts as 0.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The pipes of a child's standard streams, parent's ends; -1 where there is none.
struct Pipes {
    int in = -1;
    int out = -1;
    int err = -1;
};

void closeBoth(int fds[2]) {
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) close(fds[i]);
}

// On success the caller owns the descriptors in pipes; on failure the result is -1, with every
// pipe closed and pipes unchanged.
pid_t spawn(const std::vector<std::string>& argv, const ProgramOptions& options, bool withInput,
            Pipes& pipes) {
    if (argv.empty()) return -1;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    const bool errPipe = options.errors == ErrorOutput::Collected;
    // Close-on-exec keeps these ends out of every other child: one that inherited a write end
    // would hold off the end of output. The copies made by dup2 do not carry the flag, so the
    // child keeps its standard streams.
    if ((withInput && pipe2(in, O_CLOEXEC) != 0) ||
        (options.readOutput && pipe2(out, O_CLOEXEC) != 0) ||
        (errPipe && pipe2(err, O_CLOEXEC) != 0)) {
        closeBoth(in);
        closeBoth(out);
        closeBoth(err);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (withInput)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.readOutput)
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    switch (options.errors) {
        case ErrorOutput::Collected:
            posix_spawn_file_actions_adddup2(&actions, err[1], 2);
            break;
        case ErrorOutput::WithOutput:
            // File actions run in the order added: descriptor 1 must already be the output's
            // target when it is copied to 2.
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            break;
        case ErrorOutput::Discarded:
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            break;
        case ErrorOutput::ToFile:
            posix_spawn_file_actions_addopen(&actions, 2, options.errorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
    }
    std::vector<char*> args;
    // The pointers refer to argv's own strings, which outlive the call; the list must end with a
    // null.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child has its copies now. If the parent kept out[1] or err[1] open, reading would never
    // come to the end of output.
    for (int fd : {in[0], out[1], err[1]})
        if (fd >= 0) close(fd);
    if (pid < 0) {
        for (int fd : {in[1], out[0], err[0]})
            if (fd >= 0) close(fd);
        return -1;
    }
    pipes = {in[1], out[0], err[0]};
    return pid;
}

// Appends what is there on fd to text; false at the end of the output.
bool drain(int fd, std::string& text) {
    char buf[65536];
    // Blocks when nothing is there, so callers poll first, or call it once the child has ended and
    // only the rest is to be read.
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    // An interrupted read is not the end: it returns true without adding text.
    return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

int WaitChild(pid_t pid, int timeoutMs, int* waitStatus) {
    // Lets callers pass on the -1 of a failed start. It must not reach waitpid() or kill(), where
    // -1 stands for any child or for every process that may be signalled.
    if (pid <= 0) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        // waitpid() has no time-out, so it is asked without blocking, every 2 ms. With timeoutMs 0
        // the child gets this one look before it is killed.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (waitStatus != nullptr) *waitStatus = status;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) {
            // The child has not been reaped, so its pid cannot belong to another process yet. The
            // blocking waitpid() then removes the zombie, and the result is -1 even if the child
            // ended by itself just before.
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (waitStatus != nullptr) *waitStatus = status;
            return -1;
        }
        usleep(2000);
    }
}

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs,
                         const ProgramOptions& options) {
    ProgramResult result;
    Pipes pipes;
    const bool withInput = !options.input.empty();
    const pid_t pid = spawn(argv, options, withInput, pipes);
    if (pid < 0) return result;
    if (withInput) {
        // Short inputs only: the pipe takes them before the program reads.
        if (write(pipes.in, options.input.data(), options.input.size()) < 0) {
        }
        // Closing the write end gives the program its end of input.
        close(pipes.in);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = pipes.out >= 0, errOpen = pipes.err >= 0;
    while ((outOpen || errOpen) && msLeft(deadline) > 0) {
        // poll() skips a negative descriptor, so a stream that has ended keeps its slot without
        // waking the loop.
        struct pollfd fds[2] = {{outOpen ? pipes.out : -1, POLLIN, 0},
                                {errOpen ? pipes.err : -1, POLLIN, 0}};
        if (poll(fds, 2, msLeft(deadline)) <= 0) continue;
        // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and the read
        // is what finds the end.
        if (fds[0].revents) outOpen = drain(pipes.out, result.out);
        if (fds[1].revents) errOpen = drain(pipes.err, result.err);
    }
    // A stream still open here means the deadline passed, and the child gets no more time. If both
    // ended with 200 ms left, it gets 1000 ms to exit; with 5000 ms left, it gets those.
    for (int fd : {pipes.out, pipes.err})
        if (fd >= 0) close(fd);
    // Its output ended: it is ending too, even when the deadline is near.
    result.status = WaitChild(pid, outOpen || errOpen ? 0 : std::max(msLeft(deadline), 1000));
    return result;
}

Program::Program(const std::vector<std::string>& argv, const ProgramOptions& options) {
    Pipes pipes;
    pid_ = spawn(argv, options, false, pipes);
    out_ = pipes.out;
    err_ = pipes.err;
}

Program::~Program() {
    // No time is given: a child still running is killed. This comes before the closing, since
    // wait() still reads err_.
    if (pid_ > 0) wait(0);
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

std::string Program::readLine(int timeoutMs) {
    if (out_ < 0) return "";
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One read may bring several lines: from "a\nb\nc" this returns "a" and keeps "b\nc" for
        // the next calls.
        const size_t eol = pending_.find('\n');
        if (eol != std::string::npos) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            return line;
        }
        struct pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (msLeft(deadline) == 0 || poll(fds, 2, msLeft(deadline)) <= 0) return "";
        // Standard error is taken in as well, so that a child that writes much there can go on to
        // write its line.
        if (fds[1].revents) drain(err_, errText_);
        if (fds[0].revents && !drain(out_, pending_)) return "";
    }
}

void Program::drainErrors(int timeoutMs) {
    if (err_ < 0) return;
    struct pollfd fds[1] = {{err_, POLLIN, 0}};
    if (poll(fds, 1, timeoutMs) > 0 && fds[0].revents) drain(err_, errText_);
}

int Program::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    // Its error output is read while it runs, so that a full pipe never stops it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = -1;
    for (;;) {
        // Waits up to 5 ms for error output, which also paces the loop; without an error pipe the
        // usleep() below does that.
        drainErrors(5);
        int raw = 0;
        const pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (msLeft(deadline) == 0) {
            // The time is up: one last look, then the kill.
            status = WaitChild(pid_, 0);
            break;
        }
        if (err_ < 0) usleep(2000);
    }
    // The child is gone, but the pipe may still hold its last messages; they are read up to the
    // end of output.
    if (err_ >= 0)
        while (drain(err_, errText_)) {
        }
    // The pid may be reused once reaped. Forgetting it keeps the destructor and stop() off a
    // stranger, and makes a second wait() return -1, so the caller has to keep the first result.
    pid_ = -1;
    return status;
}

int Program::stop(int timeoutMs, int sig) {
    // The test matters: kill() with -1 would signal every process this one may signal.
    if (pid_ > 0) kill(pid_, sig);
    return wait(timeoutMs);
}

pid_t StartProgram(const std::vector<std::string>& argv) {
    ProgramOptions options;
    options.readOutput = false;
    options.errors = ErrorOutput::Discarded;
    Pipes pipes;
    // No stream asks for a pipe, so there is no descriptor to close and only the pid is returned.
    return spawn(argv, options, false, pipes);
}

// Each thread has one entry in the directory; "." and ".." are skipped. The result is 0 if it
// cannot be opened.
int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(tasks))
            if (e->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

pid_t ForkCall(const std::function<int()>& body) {
    const int threads = ThreadCount();
    if (threads > 1) {
        ADD_FAILURE() << "fork() while " << threads
                      << " threads run: the child may hang on a lock one of them held";
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Stays 3 when body throws: the exception must not travel up into the copied test runner.
        int status = 3;
        try {
            status = body();
        } catch (...) {
        }
        // Leaves without exit handlers and without flushing stdio, so output buffered before the
        // fork is not written a second time by the child.
        _exit(status);
    }
    return pid;
}

}  // namespace testing_support
