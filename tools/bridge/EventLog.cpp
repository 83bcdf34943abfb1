/*
 * Appends events under consecutive numbers and hands out those after a given one, with a mutex
 * around each access. The deque holds numbers first_ to next_ - 1, so event n sits at index n -
 * first_.
 */
#include "tools/bridge/EventLog.h"

namespace bridge {

uint64_t EventLog::append(Json event) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t seq = next_++;
    event["seq"] = seq;
    events_.push_back(Dump(event));
    while (events_.size() > keep_) {
        events_.pop_front();
        ++first_;
    }
    return seq;
}

std::vector<std::string> EventLog::after(uint64_t after, bool* gap, uint64_t* last) const {
    std::lock_guard<std::mutex> lock(mutex_);
    *gap = after + 1 < first_ && after + 1 < next_;
    *last = std::max(after, next_ - 1);
    std::vector<std::string> out;
    // With 3 kept of 5 events, first_ is 3 and next_ is 6: after = 1 starts at 3, after = 5 yields
    // nothing.
    const uint64_t from = std::max(after + 1, first_);
    for (uint64_t seq = from; seq < next_; ++seq) out.push_back(events_[seq - first_]);
    return out;
}

uint64_t EventLog::last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_ - 1;
}

}  // namespace bridge
