#include "bench/support/Together.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// A warm-up or a run that takes longer than this has hung.
constexpr int kHungMs = 60 * 1000;

// CPU seconds the whole host has spent so far outside idle, everyone's work together, and
// the seconds its virtual CPUs wanted to run but the hypervisor ran something else (steal).
// Over a run, cores left idle say that the run waited on something that does not spread over
// the cores; stolen ones, that the host had fewer cores than it shows.
struct HostCpu {
    double busy = 0;
    double steal = 0;
};

HostCpu hostCpu() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                       steal = 0;
    stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {static_cast<double>(user + nice + system + irq + softirq) / tick,
            static_cast<double>(steal) / tick};
}

// CPU seconds the kernel's own threads (the work queues that carry a pseudo-terminal's data
// from one side to the other, the network's soft interrupts threads) have spent so far. They
// work for everyone on the host; during a run they mostly work for the run.
double kernelThreadsCpuSeconds() {
    constexpr unsigned long kKernelThread = 0x00200000;  // PF_KTHREAD
    double ticks = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (const dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char path[300];
        snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        char text[1024];
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0) continue;
        text[n] = '\0';
        // The fields after the name, which may hold spaces and parentheses: state is field 3.
        const char* at = strrchr(text, ')');
        if (at == nullptr) continue;
        unsigned long flags = 0, utime = 0, stime = 0;
        // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
        if (sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %lu %*u %*u %*u %*u %lu %lu", &flags, &utime,
                   &stime) != 3)
            continue;
        if ((flags & kKernelThread) != 0) ticks += static_cast<double>(utime + stime);
    }
    closedir(proc);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double childrenCpuSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_CHILDREN, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Reads n one-byte signals; false on an end of file or after waitMs without one.
bool readSignals(int fd, int n, int waitMs) {
    for (int got = 0; got < n;) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        if (poll(&p, 1, waitMs) <= 0) return false;
        char c[64];
        ssize_t r = read(fd, c, std::min(sizeof c, static_cast<size_t>(n - got)));
        if (r <= 0) return false;
        got += static_cast<int>(r);
    }
    return true;
}

}  // namespace

bool Signals::readyThenWait(bool ok) const {
    if (ready < 0) return true;
    const char c = ok ? 'r' : 'f';
    (void)!write(ready, &c, 1);
    char go;
    return read(start, &go, 1) == 1;
}

void Signals::finished() const {
    if (done >= 0) (void)!write(done, "d", 1);
}

void Signals::closeAll() const {
    for (int fd : {ready, start, done})
        if (fd >= 0) close(fd);
}

Run RunTogether(int n, const std::function<void(const Signals&)>& child) {
    Run run;
    int ready[2], start[2], done[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return run;
    if (pipe2(start, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return run;
    }
    if (pipe2(done, O_CLOEXEC) != 0) {
        for (int fd : {ready[0], ready[1], start[0], start[1]}) close(fd);
        return run;
    }
    const double cpu0 = childrenCpuSeconds();
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(start[1]);
            close(done[0]);
            child(Signals{ready[1], start[0], done[1]});
            _exit(5);
        }
        if (pid > 0) pids.push_back(pid);
    }
    close(ready[1]);
    close(start[0]);
    close(done[1]);
    const int started = static_cast<int>(pids.size());
    bool all = started == n && readSignals(ready[0], started, kHungMs);
    const HostCpu host0 = hostCpu();
    const double kernel0 = kernelThreadsCpuSeconds();
    const auto t0 = Clock::now();
    if (all) {
        std::string word(static_cast<size_t>(started), 'g');
        all = write(start[1], word.data(), word.size()) == static_cast<ssize_t>(word.size());
    }
    close(start[1]);
    all = all && readSignals(done[0], started, kHungMs);
    run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const HostCpu host1 = hostCpu();
    run.kernelCpuSeconds = kernelThreadsCpuSeconds() - kernel0;
    run.hostCores = (host1.busy - host0.busy) / run.seconds;
    run.stolenCores = (host1.steal - host0.steal) / run.seconds;
    if (!all)
        for (pid_t pid : pids) kill(pid, SIGKILL);
    bool exited = true;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        exited = exited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(ready[0]);
    close(done[0]);
    run.cpuSeconds = childrenCpuSeconds() - cpu0;
    run.ok = all && exited;
    return run;
}

}  // namespace bench
