/*
 * Keeps operation records in a map guarded by one mutex. create() adds a record and returns its
 * id, update() and end() change it by that id, and find() copies it out as JSON, so no caller
 * keeps a reference once the lock is released. Only ended records enter the eviction queue, so a
 * running operation is not dropped however many others end.
 */
#include "tools/bridge/OperationStore.h"

#include <sys/random.h>

#include <cstdio>
#include <ctime>

namespace bridge {

OperationStore::OperationStore(size_t keepEnded) : keepEnded_(keepEnded) {
    // Operation ids of one run of the bridge start with a prefix of their own, so that an id
    // from an earlier run is never taken for one of this run.
    unsigned int start = 0;
    // If the random source fails, the start time in seconds serves as the prefix.
    if (getrandom(&start, sizeof start, 0) != sizeof start)
        start = static_cast<unsigned>(time(nullptr));
    char text[16];
    snprintf(text, sizeof text, "%08x", start);
    prefix_ = text;
}

std::string OperationStore::create(const std::string& terminal, const std::string& operation,
                                   Json request) {
    std::lock_guard<std::mutex> lock(mutex_);
    OperationRecord r;
    // With a start value of 42 the first id is "op-0000002a-1". The counter is advanced under the
    // lock, so two callers cannot get the same id.
    r.id = "op-" + prefix_ + "-" + std::to_string(next_++);
    r.terminal = terminal;
    r.operation = operation;
    r.state = "running";
    r.started = UtcNow();
    r.request = std::move(request);
    // Copied out first, because the record is moved into the map on the next line.
    const std::string id = r.id;
    records_.emplace(id, std::move(r));
    return id;
}

void OperationStore::end(const std::string& id, Json outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return;
    it->second.state = "ended";
    it->second.ended = UtcNow();
    it->second.inputRequest = nullptr;
    it->second.outcome = std::move(outcome);
    ended_.push_back(id);
    // The oldest ended records go first: when two are kept, the third to end removes the first.
    // With a limit of 0 a record goes as soon as it ends.
    while (ended_.size() > keepEnded_) {
        records_.erase(ended_.front());
        ended_.pop_front();
    }
}

bool OperationStore::find(const std::string& id, Json* out, std::string* terminal) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(id);
    if (it == records_.end()) return false;
    *out = toJson(it->second);
    if (terminal != nullptr) *terminal = it->second.terminal;
    return true;
}

// Takes no lock itself; find() calls it with the mutex held, and locking again here would
// deadlock. "outcome" is present even before the end, as null, unlike the optional fields.
Json OperationStore::toJson(const OperationRecord& r) {
    Json j = {{"id", r.id},       {"terminal", r.terminal}, {"operation", r.operation},
              {"state", r.state}, {"started", r.started},   {"request", r.request}};
    if (!r.ended.empty()) j["ended"] = r.ended;
    if (!r.inputRequest.is_null()) j["input_request"] = r.inputRequest;
    if (!r.cancel.empty()) j["cancel"] = r.cancel;
    j["outcome"] = r.outcome;
    return j;
}

}  // namespace bridge
