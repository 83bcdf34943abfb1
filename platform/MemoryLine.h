// A serial line fed from memory, for fuzzing and fast tests. What the terminal sends is given in
// advance as pieces separated by pauses; replies can be held back until the cash register has
// written to the line. Reads never wait: a read that finds nothing returns at once and moves a
// simulated tick counter on by its time-out, so that every time-out of the link layer runs out
// after as many silent reads as on a real line, without the wall-clock wait.
#ifndef VESKA_PLATFORM_MEMORYLINE_H
#define VESKA_PLATFORM_MEMORYLINE_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/SerialLine.h"

namespace platform {

class MemoryLine : public SerialLine {
  public:
    MemoryLine() = default;

    // Bytes that arrive on the line; a pause (one silent read) separates them from the bytes of
    // the previous call that are still unread.
    void arrive(std::string bytes);
    // A reply that arrives right after the next write that no earlier reply is waiting for:
    // replies are given out one per write, in order. Its pieces are separated by pauses.
    void reply(std::vector<std::string> pieces);
    // Once everything has been read the line is gone (reads fail) instead of silent.
    void hangUpWhenDrained(bool on) { hangUpWhenDrained_ = on; }

    bool isOpen() const override { return open_; }
    long read(char* buf, size_t max, int timeoutMs) override;
    long write(const char* buf, size_t len, int timeoutMs) override;
    // Drops what has arrived; pieces that come after a pause have not arrived yet.
    void purge() override;
    void close() override { open_ = false; }
    int lastError() const override { return 0; }
    long handleValue() const override { return 0; }

    const std::string& written() const { return written_; }
    size_t writes() const { return writes_; }
    size_t silentReads() const { return silentReads_; }
    // Bytes and replies not read yet.
    bool drained() const { return pieces_.empty() && replies_.empty(); }

    // Routes platform::TickCount() to the simulated counter, or back to the monotonic clock.
    static void UseSimulatedClock(bool on);
    static uint32_t SimulatedNow();

  private:
    long silence(int timeoutMs);

    bool open_ = true;
    bool hangUpWhenDrained_ = false;
    // The front piece is the one arriving; pausePending_: its predecessor has just ended and the
    // pause before it has not been read yet.
    std::deque<std::string> pieces_;
    size_t pos_ = 0;
    bool pausePending_ = false;
    std::deque<std::vector<std::string>> replies_;
    std::string written_;
    size_t writes_ = 0;
    size_t silentReads_ = 0;
};

}  // namespace platform

#endif
