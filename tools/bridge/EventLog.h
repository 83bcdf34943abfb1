// The events of one terminal, numbered in order and kept for a while, so that a page that
// reconnects asks for what came after the last number it saw and misses nothing.
#ifndef VESKA_TOOLS_BRIDGE_EVENTLOG_H
#define VESKA_TOOLS_BRIDGE_EVENTLOG_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tools/bridge/Json.h"

namespace bridge {

class EventLog {
  public:
    explicit EventLog(size_t keep) : keep_(keep) {}

    // Numbers the event ("seq") and keeps its text; returns the number.
    uint64_t append(Json event);
    // The texts of the events after `after`, in order, and the number of the last one (`after`
    // when there is none); *gap is set when some of them are no longer kept (the page then
    // reads the operations' outcomes by id).
    std::vector<std::string> after(uint64_t after, bool* gap, uint64_t* last) const;
    uint64_t last() const;

  private:
    const size_t keep_;
    mutable std::mutex mutex_;
    std::deque<std::string> events_;
    uint64_t first_ = 1;  // the number of events_.front()
    uint64_t next_ = 1;
};

}  // namespace bridge

#endif
