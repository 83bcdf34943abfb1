// The line baseline: the cash register's side of a dialogue reduced to the line itself. It
// writes the register's frames of a script with blocking writes and takes the terminal's
// frames with poll and read, and does nothing else.
#ifndef VESKA_BENCH_LINEECR_H
#define VESKA_BENCH_LINEECR_H

#include <chrono>
#include <string>

#include "bench/support/Dialogue.h"
#include "bench/support/FrameReader.h"

namespace bench {

class LineEcr {
  public:
    explicit LineEcr(const std::string& device);
    // A line already open (a connected socket); it becomes the object's.
    explicit LineEcr(int fd);
    ~LineEcr();
    LineEcr(const LineEcr&) = delete;
    LineEcr& operator=(const LineEcr&) = delete;

    bool ok() const { return fd_ >= 0; }
    // From now on each pass also makes the system calls the library's rules require of an
    // operation, and nothing else: the day's file looked up at most every 200 ms, the line's
    // input purged before the request, the lines gathered so far appended to logPath after a
    // frame the register sends when a wait for the terminal follows, and when the operation
    // returns.
    void followRules(const std::string& logPath);
    // One pass of the script; false when a frame did not come.
    bool run(const Script& script);

  private:
    int fd_ = -1;
    int logFd_ = -1;
    std::string logPath_;
    FrameReader reader_;
    std::string frame_;
    std::chrono::steady_clock::time_point lookedUp_{};
};

}  // namespace bench

#endif
