// Every operation the bridge started, by its id, with its state and, once it has ended, its
// outcome: a client whose connection dropped asks again and gets it. The ended ones are kept
// up to a number; the journal keeps them all.
#ifndef VESKA_TOOLS_BRIDGE_OPERATIONSTORE_H
#define VESKA_TOOLS_BRIDGE_OPERATIONSTORE_H

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tools/bridge/Json.h"

namespace bridge {

struct OperationRecord {
    std::string id;
    std::string terminal;
    std::string operation;
    std::string state;  // "running", "input" (waits for the cash register), "ended"
    std::string started, ended;
    Json request;        // its items, masked
    Json inputRequest;   // while state is "input"
    Json outcome;        // once ended
    std::string cancel;  // what the last cancel did, "" without one
};

class OperationStore {
  public:
    explicit OperationStore(size_t keepEnded);

    // A new operation, running.
    std::string create(const std::string& terminal, const std::string& operation, Json request);
    // Changes the record under the store's lock; false when there is no such id.
    template <typename Change>
    bool update(const std::string& id, Change change) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = records_.find(id);
        if (it == records_.end()) return false;
        change(it->second);
        return true;
    }
    // Marks it ended with its outcome.
    void end(const std::string& id, Json outcome);
    // The record as the API shows it; false when there is no such id (or no longer).
    bool find(const std::string& id, Json* out, std::string* terminal = nullptr) const;

    static Json toJson(const OperationRecord& record);

  private:
    const size_t keepEnded_;
    mutable std::mutex mutex_;
    std::map<std::string, OperationRecord> records_;
    std::deque<std::string> ended_;  // oldest first
    std::string prefix_;             // differs from one start of the bridge to the next
    unsigned long long next_ = 1;
};

}  // namespace bridge

#endif
