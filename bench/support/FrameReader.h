// Reads whole frames from a file descriptor in blocks: poll, then read what is there. Both
// ends of the benchmarked line use it, so neither spends more system calls than it must.
#ifndef VESKA_BENCH_FRAMEREADER_H
#define VESKA_BENCH_FRAMEREADER_H

#include <string>

namespace bench {

class FrameReader {
  public:
    explicit FrameReader(int fd) : fd_(fd) {}

    // One frame (header and counted data). Waits at most waitMs for each block; false when
    // the line stayed silent that long, or is gone, or the bytes are not a frame.
    bool next(std::string& frame, int waitMs);
    void reset() { buf_.clear(); }

  private:
    bool fill(int waitMs);

    int fd_;
    std::string buf_;
};

}  // namespace bench

#endif
