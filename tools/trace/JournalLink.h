// Links the operations of a trace to the entries of the transaction journal that recorded them:
// the same operation, started within a moment of the trace's start line.
#ifndef VESKA_TOOLS_TRACE_JOURNALLINK_H
#define VESKA_TOOLS_TRACE_JOURNALLINK_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tools/trace/TraceModel.h"

namespace trace {

struct JournalLink {
    long long id = 0;
    std::string state;   // "done", "running", "in-doubt", "resolved"
    std::string result;  // "" while not ended
};

// The journal beside a trace file: Log/x.log -> Journal/veska.db of the same working directory.
std::string JournalBeside(const std::string& traceFile);

// Operation index -> its entry. False with error when the journal cannot be read.
bool LinkJournal(const Day& day, const std::string& journalPath, std::map<int, JournalLink>& links,
                 std::string& error);

// One line per operation: "3  Payment  16:51:07.045  journal entry 42 (done, 0000)".
void PrintLinks(std::ostream& out, const std::vector<const Operation*>& operations,
                const std::map<int, JournalLink>& links, bool json);

}  // namespace trace

#endif
