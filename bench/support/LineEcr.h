// The line baseline: the cash register's side of a dialogue reduced to the line itself. It
// writes the register's frames of a script with blocking writes and takes the terminal's
// frames with poll and read, and does nothing else.
#ifndef VESKA_BENCH_LINEECR_H
#define VESKA_BENCH_LINEECR_H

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
    // One pass of the script; false when a frame did not come.
    bool run(const Script& script);

  private:
    int fd_ = -1;
    FrameReader reader_;
    std::string frame_;
};

}  // namespace bench

#endif
