// Processes measured together: each warms up, says it is ready, starts when all are, and says
// when its last operation is over, so that neither the warm-up nor the tear-down (a terminal
// thread's last wait, the library's end, a directory's removal) is timed.
#ifndef VESKA_BENCH_TOGETHER_H
#define VESKA_BENCH_TOGETHER_H

#include <functional>

namespace bench {

// A measured process's ends of the signals; all -1 for a process run on its own, which just
// goes.
struct Signals {
    int ready = -1;
    int start = -1;
    int done = -1;

    // Ready (or failed: a byte either way, so that nobody waits for it), then the word to
    // start; false when the word never came.
    bool readyThenWait(bool ok = true) const;
    void finished() const;
    // For a child of a measured process that takes no part in the signals.
    void closeAll() const;
};

// What one start of processes measured together gave.
struct Run {
    bool ok = false;              // every process exited with 0
    double seconds = 0;           // from the start until the last had finished its operations
    double cpuSeconds = 0;        // user and system time of the processes, their whole lives
    double kernelCpuSeconds = 0;  // the kernel's own threads over the seconds (/proc)
    double hostCores = 0;         // the host's cores in use over the seconds, everyone's work
    double stolenCores = 0;       // the host's virtual cores the hypervisor did not run meanwhile
};

// Starts n processes running child (which must not return) and lets them go at once when
// all are warm.
Run RunTogether(int n, const std::function<void(const Signals&)>& child);

}  // namespace bench

#endif
