// The terminal of the soak: on the master side of a pty, in its own thread, it answers each
// operation the way its current fault says, from a well-behaved terminal to one that hangs up.
// Between two operations the soak lets it settle: it stops answering and reads the line until it
// has been quiet, so that no answer of one operation leaks into the next.
#ifndef VESKA_TESTS_SOAK_SOAKTERMINAL_H
#define VESKA_TESTS_SOAK_SOAKTERMINAL_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tools/peer/FrameIO.h"
#include "tools/peer/Pty.h"

namespace soak {

enum class Fault {
    None,
    Silence,
    NakThreeTimes,
    OtFlood,
    FramesWithoutData,
    Garbage,
    OverLong,
    CutMidBody,
    HeaderSplitByPause,
    UnexpectedFunction,
    NoResultCode,
    EmptyResponse,
    LineCloses,
};
constexpr int kFaultCount = 13;
const char* FaultName(Fault fault);

// The result code an operation must end with under a fault ("" when no result item is due).
std::string ExpectedCode(Fault fault, bool isAbort, bool acknowledged);

class SoakTerminal {
  public:
    explicit SoakTerminal(bool acknowledged);
    ~SoakTerminal();
    SoakTerminal(const SoakTerminal&) = delete;
    SoakTerminal& operator=(const SoakTerminal&) = delete;

    const std::string& path() const { return pty_.slavePath(); }
    // The next operation: its function, the fault to play, and how many display requests a
    // well-behaved terminal makes before its final response.
    void play(const std::string& fct, Fault fault, int displays);
    // Stops answering and returns once the line has been quiet for a while.
    void settle();
    bool hungUp() const { return hungUp_; }

  private:
    void run();
    void handle(const peer::Frame& f);
    void send(const std::string& bytes);
    void sendFrame(const std::string& type, const std::string& data);
    void sendMessage(const std::string& fct, const std::string& dc);

    peer::Pty pty_;
    const bool ack_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hungUp_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    bool settling_ = true;
    bool idle_ = true;
    std::string fct_;
    Fault fault_ = Fault::None;
    int displaysLeft_ = 0;
    int answered_ = 0;  // frames of the cash register answered in this operation
};

}  // namespace soak

#endif
