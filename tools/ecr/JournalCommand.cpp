#include "tools/ecr/JournalCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "message/ResultCodes.h"
#include "tools/common/Container.h"
#include "veska_journal.h"

using VESKA_ECR_INTERFACE::Journal;
using VESKA_ECR_INTERFACE::JournalEntry;
using VESKA_ECR_INTERFACE::JournalQuery;

namespace {

struct Options {
    bool today = false;
    std::string since, until, operation;
    bool inDoubt = false;
    bool json = false;
    bool csv = false;
    std::string file;
    long long id = 0;
    std::string note;
};

nlohmann::json entryJson(const JournalEntry& e, bool full) {
    auto orNull = [](const std::string& s) {
        return s.empty() ? nlohmann::json() : nlohmann::json(s);
    };
    nlohmann::json j = {
        {"id", e.id},
        {"operation", e.operation},
        {"function", e.function},
        {"started", e.started},
        {"started_local", e.startedLocal},
        {"ended", orNull(e.ended)},
        {"duration_ms", e.durationMs < 0 ? nlohmann::json() : nlohmann::json(e.durationMs)},
        {"result", e.ended.empty() ? nlohmann::json() : nlohmann::json(e.result)},
        {"source", orNull(e.source)},
        {"state", e.state},
        {"port", e.port},
        {"pid", e.pid},
    };
    if (!e.resolved.empty()) {
        j["resolved"] = e.resolved;
        j["note"] = e.note;
    }
    if (full) {
        j["ended_local"] = orNull(e.endedLocal);
        j["durable"] = e.durable;
        j["request"] = e.request;
        j["response"] = e.response;
        nlohmann::json served = nlohmann::json::array();
        for (const auto& r : e.served)
            served.push_back({{"seq", r.seq},
                              {"at", r.at},
                              {"function", r.function},
                              {"kind", r.kind},
                              {"request", r.request},
                              {"answer", r.answer}});
        j["served"] = served;
    }
    // Containers are bytes, not always UTF-8: what does not decode is replaced.
    return j;
}

std::string dumpLine(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string resultText(const JournalEntry& e) {
    if (e.state == "in-doubt") return "?";
    if (e.ended.empty()) return "-";
    return e.result.empty() ? "none" : e.result;
}

void printLine(const JournalEntry& e) {
    std::ostringstream line;
    line << std::setw(6) << e.id << "  " << std::left << std::setw(29) << e.startedLocal << "  "
         << std::setw(24) << e.operation << " " << e.function << "  " << std::setw(4)
         << resultText(e) << "  " << std::setw(8) << e.source << "  " << std::setw(8) << e.state;
    if (e.durationMs >= 0) line << "  " << e.durationMs << " ms";
    std::cout << line.str() << "\n";
}

void printItems(const std::string& dc, const std::string& indent) {
    const common::Container c = common::Read(dc, common::GroupLength::Anything);
    for (const auto& n : c.nodes) {
        if (n.group) {
            std::cout << indent << n.key << " (group)\n";
            for (const auto& item : n.items)
                std::cout << indent << "  " << item.key << " " << common::Quote(item.value) << "\n";
        } else {
            std::cout << indent << n.key << " " << common::Quote(n.value) << "\n";
        }
    }
    if (!c.ok()) std::cout << indent << "(not items) " << common::Quote(c.unread) << "\n";
}

std::string stateText(const JournalEntry& e) {
    if (e.state == "in-doubt")
        return "IN DOUBT: started, never ended, its process is gone. Ask the terminal "
               "(TransactStatus) or check by hand, then: veska-ecr journal resolve " +
               std::to_string(e.id) + " --note TEXT";
    if (e.state == "running") return "running: its process is still at it";
    if (e.state == "resolved") return "resolved " + e.resolved + ": " + e.note;
    return "done";
}

void printEntry(const JournalEntry& e) {
    std::cout << "Entry " << e.id << ": " << e.operation << " (" << e.function << ")\n"
              << "  state     " << stateText(e) << "\n"
              << "  started   " << e.startedLocal << "  (" << e.started << ")\n";
    if (!e.ended.empty()) {
        std::cout << "  ended     " << e.endedLocal << "  (" << e.ended << "), " << e.durationMs
                  << " ms\n";
        const char* message =
            e.result.empty() ? nullptr : VeskaConsts::resultMessage(e.result.c_str());
        std::cout << "  result    " << (e.result.empty() ? "none" : e.result)
                  << (message != nullptr ? std::string(" (") + message + ")" : "") << ", from the "
                  << e.source << "\n";
    }
    std::cout << "  process   " << e.pid << ", line " << e.port
              << (e.durable ? ", each row on the disk before going on" : "") << "\n"
              << "  request   " << common::Quote(e.request) << "\n";
    printItems(e.request, "              ");
    std::cout << "  served    " << e.served.size() << " request(s) of the terminal\n";
    for (const auto& r : e.served) {
        std::cout << "    " << r.seq << ". " << r.at << " " << r.kind << " (" << r.function << ") "
                  << common::Quote(r.request);
        if (!r.answer.empty()) std::cout << " -> answered " << common::Quote(r.answer);
        std::cout << "\n";
    }
    if (!e.ended.empty()) {
        std::cout << "  response  " << common::Quote(e.response) << "\n";
        printItems(e.response, "              ");
    }
}

std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

void printCsv(const std::vector<JournalEntry>& entries) {
    std::cout << "id,started_local,started_utc,ended_utc,duration_ms,operation,function,result,"
                 "source,state,port,pid,request,response,resolved_utc,note\r\n";
    for (const auto& e : entries) {
        const std::string fields[] = {std::to_string(e.id),
                                      e.startedLocal,
                                      e.started,
                                      e.ended,
                                      e.durationMs >= 0 ? std::to_string(e.durationMs) : "",
                                      e.operation,
                                      e.function,
                                      e.result,
                                      e.source,
                                      e.state,
                                      e.port,
                                      std::to_string(e.pid),
                                      e.request,
                                      e.response,
                                      e.resolved,
                                      e.note};
        bool first = true;
        for (const auto& f : fields) {
            std::cout << (first ? "" : ",") << csvField(f);
            first = false;
        }
        std::cout << "\r\n";
    }
}

// The start of today in the till's local time, as a UTC text for comparison with the entries.
std::string startOfToday() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    t.tm_isdst = -1;
    const time_t midnight = mktime(&t);
    struct tm u {};
    gmtime_r(&midnight, &u);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &u);
    return text;
}

std::unique_ptr<Journal> openJournal(const Options& o) {
    auto journal = o.file.empty() ? std::make_unique<Journal>() : std::make_unique<Journal>(o.file);
    if (!journal->Ok()) {
        std::cerr << "veska-ecr journal: " << journal->Error() << "\n";
        std::exit(1);
    }
    return journal;
}

JournalQuery queryOf(const Options& o) {
    JournalQuery q;
    q.since = o.today ? startOfToday() : o.since;
    q.until = o.until;
    q.operation = o.operation;
    q.inDoubtOnly = o.inDoubt;
    return q;
}

void addFilters(CLI::App* sub, Options& o) {
    sub->add_flag("--today", o.today, "Only the entries of today (local time)");
    sub->add_option("--since", o.since,
                    "Only the entries started at or after this UTC time (2026-12-18 or "
                    "2026-12-18T13:00)");
    sub->add_option("--until", o.until, "Only the entries started before this UTC time");
    sub->add_option("--operation", o.operation, "Only this operation (Payment, Void, ...)");
    sub->add_flag("--in-doubt", o.inDoubt, "Only the entries in doubt");
}

}  // namespace

void AddJournalCommand(CLI::App& app) {
    auto o = std::make_shared<Options>();
    CLI::App* journal = app.add_subcommand(
        "journal",
        "List the transaction journal of the working directory (Journal/veska.db, or the [JOURNAL] "
        "Path of the configuration): one line per operation, with its result and its state: done, "
        "running, in-doubt (started, never ended, its process gone: the terminal may have charged "
        "the card) or resolved. Subcommands: show ID, resolve ID --note TEXT, export --csv.\n"
        "Exit status: 0, or 1 when the journal cannot be read; with --in-doubt, 3 when entries "
        "are in doubt.");
    journal->add_option("--file", o->file,
                        "The journal file itself, instead of the configured one");
    journal->add_flag("--json", o->json,
                      "One JSON object a line: id, operation, function, started, ended, result, "
                      "source, state, ...");
    addFilters(journal, *o);
    journal->require_subcommand(0, 1);

    CLI::App* show = journal->add_subcommand(
        "show",
        "Print one entry in full: the request, the terminal's requests served with the "
        "answers sent, the response with its items");
    show->add_option("ID", o->id, "The entry's id")->required();
    show->add_flag("--json", o->json, "As one JSON object");
    show->callback([o] {
        auto j = openJournal(*o);
        JournalEntry e;
        if (!j->Entry(o->id, &e)) {
            std::cerr << "veska-ecr journal: no entry " << o->id
                      << (j->Error().empty() ? "" : ": " + j->Error()) << "\n";
            std::exit(1);
        }
        if (o->json) {
            std::cout << dumpLine(entryJson(e, true)) << "\n";
        } else {
            printEntry(e);
        }
        std::cout.flush();
        std::exit(0);
    });

    CLI::App* resolve = journal->add_subcommand(
        "resolve",
        "Mark an entry in doubt as settled, with what was found (TransactStatus, the "
        "terminal's own log, the customer's receipt)");
    resolve->add_option("ID", o->id, "The entry's id")->required();
    resolve->add_option("--note", o->note, "What was found and done")->required();
    resolve->callback([o] {
        auto j = openJournal(*o);
        switch (j->Resolve(o->id, o->note)) {
            case Journal::Resolved:
                std::cout << "Entry " << o->id << " resolved.\n";
                std::exit(0);
            case Journal::NotFound:
                std::cerr << "veska-ecr journal: no entry " << o->id << "\n";
                break;
            case Journal::NotInDoubt: {
                JournalEntry e;
                j->Entry(o->id, &e);
                std::cerr << "veska-ecr journal: entry " << o->id << " is " << e.state
                          << ", not in doubt: nothing to resolve\n";
                break;
            }
            case Journal::Failed:
                std::cerr << "veska-ecr journal: " << j->Error() << "\n";
                break;
        }
        std::exit(1);
    });

    CLI::App* exportCsv = journal->add_subcommand(
        "export", "Write the entries for the accounts, one row each, card numbers masked");
    exportCsv->add_flag("--csv", o->csv, "As CSV (RFC 4180), the only format")->required();
    addFilters(exportCsv, *o);
    exportCsv->callback([o] {
        auto j = openJournal(*o);
        printCsv(j->List(queryOf(*o)));
        std::cout.flush();
        std::exit(j->Error().empty() ? 0 : 1);
    });

    journal->callback([o, journal] {
        if (!journal->get_subcommands().empty()) return;
        auto j = openJournal(*o);
        const auto entries = j->List(queryOf(*o));
        if (!j->Error().empty()) {
            std::cerr << "veska-ecr journal: " << j->Error() << "\n";
            std::exit(1);
        }
        for (const auto& e : entries) {
            if (o->json) {
                std::cout << dumpLine(entryJson(e, false)) << "\n";
            } else {
                printLine(e);
            }
        }
        if (!o->json && entries.empty()) std::cout << "No entries.\n";
        std::cout.flush();
        std::exit(o->inDoubt && !entries.empty() ? 3 : 0);
    });
}
