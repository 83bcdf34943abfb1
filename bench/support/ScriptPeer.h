// The terminal of the benchmarks: a thread on the pty master that plays a script, answering
// each frame of the cash register at once with the script's next frames, and checking that
// every frame it receives is the one the script expects.
#ifndef VESKA_BENCH_SCRIPTPEER_H
#define VESKA_BENCH_SCRIPTPEER_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "bench/support/Dialogue.h"

namespace bench {

class ScriptPeer {
  public:
    explicit ScriptPeer(int masterFd) : fd_(masterFd) {}
    ~ScriptPeer() { stop(); }
    ScriptPeer(const ScriptPeer&) = delete;
    ScriptPeer& operator=(const ScriptPeer&) = delete;

    // Plays the script over and over; with repeat false, plays it once and then reads and
    // drops whatever arrives (a terminal that fell silent).
    void start(const Script& script, bool repeat = true);
    void stop();
    // The first difference met ("" when none).
    std::string failure() const;

  private:
    void run();
    void fail(const std::string& what);

    int fd_;
    Script script_;
    bool repeat_ = true;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string failure_;
};

}  // namespace bench

#endif
