// A temporary working directory with Config/ and Log/, made the current directory, as the
// cash-register application's own directory would be.
#ifndef VESKA_BENCH_BENCHDIR_H
#define VESKA_BENCH_BENCHDIR_H

#include <string>

namespace bench {

class BenchDir {
  public:
    BenchDir();
    ~BenchDir();
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;

    const std::string& path() const { return dir_; }
    // Config/ECREFTApi.ini for COM1 on device; time-outs in seconds; the transaction journal
    // off unless asked for, so that the other figures stay comparable.
    void configure(const std::string& device, bool ack, int trcMode, int oprTimeout = 2,
                   int ackTimeout = 2, bool journal = false);
    // The same for a terminal listening on TCP port of loopback (the till is the client).
    void configureTcp(int port, bool ack, int trcMode);
    // Removes every trace file, so that a long run does not fill the disk.
    void clearLog() const;
    // The text of the only trace file ("" when there is none).
    std::string traceText() const;

  private:
    std::string dir_;
    std::string previous_;
};

}  // namespace bench

#endif
