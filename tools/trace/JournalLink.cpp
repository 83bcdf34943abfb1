/*
 * Pairs each traced operation with the journal row of the same name that started nearest to it,
 * then prints the pairs. LinkJournal reads the journal once and lets the operations claim rows in
 * trace order, filling a map by Operation::index that PrintLinks looks up. Both start times must
 * be on the Stamp::ms() scale for their gap to mean anything.
 */
#include "tools/trace/JournalLink.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "veska_journal.h"

namespace trace {

namespace {

// The trace's start line comes just before the journal's start row; a loaded machine may part
// them by a little.
constexpr int64_t kToleranceMs = 2000;

// "2026-12-18 14:45:01.123 +0100" on the trace's scale (Stamp::ms), or -1.
int64_t localMs(const std::string& local) {
    int y, mo, d, h, mi, s, ms;
    // All seven numbers must be read or the row is unusable. The zone offset is left unread, so
    // local wall-clock times are compared.
    if (std::sscanf(local.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms) != 7)
        return -1;
    Stamp stamp;
    stamp.month = mo;
    stamp.day = d;
    stamp.hour = h;
    stamp.minute = mi;
    stamp.second = s;
    stamp.milli = ms;
    return stamp.ms();
}

}  // namespace

// Only builds the path, without looking whether the file exists. A bare "x.log" gives
// "./../Journal/veska.db".
std::string JournalBeside(const std::string& traceFile) {
    const size_t slash = traceFile.rfind('/');
    const std::string logDir = slash == std::string::npos ? "." : traceFile.substr(0, slash);
    return logDir + "/../Journal/veska.db";
}

// On failure `links` is left untouched. True means the journal was read, even if nothing matched.
bool LinkJournal(const Day& day, const std::string& journalPath, std::map<int, JournalLink>& links,
                 std::string& error) {
    VESKA_ECR_INTERFACE::Journal journal(journalPath);
    if (!journal.Ok()) {
        error = journal.Error();
        return false;
    }
    const auto entries = journal.List();
    // A failed List() shows up in Error(), which tells it from a journal that is merely empty.
    if (!journal.Error().empty()) {
        error = journal.Error();
        return false;
    }
    // Rows already claimed, so that two operations of the same name close together cannot share
    // one.
    std::set<long long> taken;
    for (const Operation& op : day.operations) {
        if (!op.hasStart || !op.start.valid()) continue;
        const VESKA_ECR_INTERFACE::JournalEntry* best = nullptr;
        // One above the tolerance, so the strict comparison below accepts a gap of 2000 ms and
        // rejects 2001. On equal gaps the row listed first wins.
        int64_t bestGap = kToleranceMs + 1;
        for (const auto& e : entries) {
            if (e.operation != op.name || taken.count(e.id) != 0) continue;
            const int64_t at = localMs(e.startedLocal);
            if (at < 0) continue;
            const int64_t gap = std::llabs(at - op.start.ms());
            if (gap < bestGap) {
                bestGap = gap;
                best = &e;
            }
        }
        if (best == nullptr) continue;
        taken.insert(best->id);
        // The result is kept blank until the row has an end time.
        links[op.index] =
            JournalLink{best->id, best->state, best->ended.empty() ? "" : best->result};
    }
    return true;
}

// Operations without a link are printed too; in JSON they have a null journal_id and no state or
// result keys.
void PrintLinks(std::ostream& out, const std::vector<const Operation*>& operations,
                const std::map<int, JournalLink>& links, bool json) {
    for (const Operation* op : operations) {
        auto it = links.find(op->index);
        if (json) {
            nlohmann::json j = {{"operation", op->index}, {"name", op->name}};
            if (it != links.end()) {
                j["journal_id"] = it->second.id;
                j["journal_state"] = it->second.state;
                j["journal_result"] = it->second.result;
            } else {
                j["journal_id"] = nullptr;
            }
            out << j.dump() << "\n";
            continue;
        }
        out << op->index << "  " << op->name << "  " << op->start.timeText() << "  ";
        if (it == links.end()) {
            out << "no journal entry\n";
        } else {
            out << "journal entry " << it->second.id << " (" << it->second.state
                << (it->second.result.empty() ? "" : ", " + it->second.result)
                << "): veska-ecr journal show " << it->second.id << "\n";
        }
    }
}

}  // namespace trace
