/*
 * Lists, shows, resolves and exports the entries of the transaction journal. AddJournalCommand
 * registers the journal command and its subcommands, which all write into one shared Options; each
 * callback opens the journal through openJournal, does its work and ends the process with its exit
 * status. Lists and exports select their entries through queryOf. Entries then leave as aligned
 * text, as JSON lines or as CSV, and both export formats take their columns from decoded.
 */
#include "tools/ecr/JournalCommand.h"

#include <dirent.h>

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
#include "tracing/CardMask.h"
#include "veska_journal.h"

using VESKA_ECR_INTERFACE::Journal;
using VESKA_ECR_INTERFACE::JournalEntry;
using VESKA_ECR_INTERFACE::JournalQuery;

namespace {

// One instance serves the journal command and all its subcommands, so --json given to journal,
// show or export sets the same field.
struct Options {
    bool today = false;
    std::string since, until, operation, terminal;
    int currency = 978;
    bool inDoubt = false;
    bool json = false;
    bool csv = false;
    std::string file;
    long long id = 0;
    std::string note;
};

// The listing asks for the short form; show asks for the full one, which adds the containers and
// the requests served.
nlohmann::json entryJson(const JournalEntry& e, bool full) {
    // A missing text becomes JSON null rather than an empty string.
    auto orNull = [](const std::string& s) {
        return s.empty() ? nlohmann::json() : nlohmann::json(s);
    };
    // A negative duration becomes null. The result is null until the entry has ended; an entry
    // that ended without a code gives an empty string instead, so the two can be told apart.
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
        {"terminal", e.terminal},
        {"pid", e.pid},
    };
    // These keys are present only when they apply: a reader must take a missing outcome_unknown or
    // merged as false, and a missing resolved as not resolved.
    if (e.outcomeUnknown) j["outcome_unknown"] = true;
    if (e.merged) j["merged"] = true;
    if (!e.resolved.empty()) {
        j["resolved"] = e.resolved;
        j["note"] = e.note;
    }
    if (full) {
        j["ended_local"] = orNull(e.endedLocal);
        j["durable"] = e.durable;
        j["request"] = tracing::MaskContainer(e.request);
        j["response"] = tracing::MaskContainer(e.response);
        // Made an array explicitly, so that an entry with nothing served gives [] and not null.
        nlohmann::json served = nlohmann::json::array();
        for (const auto& r : e.served)
            served.push_back({{"seq", r.seq},
                              {"at", r.at},
                              {"function", r.function},
                              {"kind", r.kind},
                              {"request", tracing::MaskContainer(r.request)},
                              {"answer", tracing::MaskContainer(r.answer)}});
        j["served"] = served;
    }
    // Containers are bytes, not always UTF-8: what does not decode is replaced.
    return j;
}

std::string dumpLine(const nlohmann::json& j) {
    // An indent of -1 keeps the object on one line, as one object a line requires. With the
    // default error handler, dump would throw on bytes that are not UTF-8; replace writes U+FFFD
    // for them.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string resultText(const JournalEntry& e) {
    // Tested before the end time, because an entry in doubt may have no end either and would
    // otherwise show as "-", the mark of one not yet ended.
    if (e.state == "in-doubt") return "?";
    if (e.ended.empty()) return "-";
    return e.result.empty() ? "none" : e.result;
}

void printLine(const JournalEntry& e) {
    std::ostringstream line;
    // std::left holds for all that follows while setw holds for one field, so the id is aligned
    // right and the rest left. setw pads but does not cut: a longer operation name pushes its line
    // out of step. The separate stream keeps these settings out of std::cout.
    line << std::setw(6) << e.id << "  " << std::left << std::setw(29) << e.startedLocal << "  "
         << std::setw(24) << e.operation << " " << e.function << "  " << std::setw(4)
         << resultText(e) << "  " << std::setw(8) << e.source << "  " << std::setw(8) << e.state;
    if (e.durationMs >= 0) line << "  " << e.durationMs << " ms";
    std::cout << line.str() << "\n";
}

// Groups are printed with their items two spaces further in, and a tail that does not read as
// items is printed last, with card numbers masked. Used for both the request and the response of
// an entry.
void printItems(const std::string& dc, const std::string& indent) {
    const common::Container c = common::Read(dc, common::GroupLength::Anything);
    for (const auto& n : c.nodes) {
        if (n.group) {
            std::cout << indent << n.key << " (group)\n";
            for (const auto& item : n.items)
                std::cout << indent << "  " << item.key << " "
                          << common::Quote(tracing::MaskItem(item.key, item.value)) << "\n";
        } else {
            std::cout << indent << n.key << " " << common::Quote(tracing::MaskItem(n.key, n.value))
                      << "\n";
        }
    }
    if (!c.ok())
        std::cout << indent << "(not items) " << common::Quote(tracing::MaskCardNumbers(c.unread))
                  << "\n";
}

std::string stateText(const JournalEntry& e) {
    // Must come before the plain in-doubt case, which would otherwise catch these entries too and
    // hide that the request had reached the line.
    if (e.state == "in-doubt" && e.outcomeUnknown)
        return "IN DOUBT: its request was on the line and no final answer came. Ask the "
               "terminal (TransactStatus) or check by hand, then: veska-ecr journal resolve " +
               std::to_string(e.id) + " --note TEXT";
    if (e.state == "in-doubt")
        return "IN DOUBT: started, never ended, its process is gone. Ask the terminal "
               "(TransactStatus) or check by hand, then: veska-ecr journal resolve " +
               std::to_string(e.id) + " --note TEXT";
    if (e.state == "running") return "running: its process is still at it";
    if (e.state == "resolved") return "resolved " + e.resolved + ": " + e.note;
    // Any state not named above is shown as done as well.
    return "done";
}

void printEntry(const JournalEntry& e) {
    std::cout << "Entry " << e.id << ": " << e.operation << " (" << e.function << ")\n"
              << "  state     " << stateText(e) << "\n"
              << "  started   " << e.startedLocal << "  (" << e.started << ")\n";
    // End time, duration and result are printed only for an entry that has ended.
    if (!e.ended.empty()) {
        std::cout << "  ended     " << e.endedLocal << "  (" << e.ended << "), " << e.durationMs
                  << " ms\n";
        // An empty code is not looked up, and a code without a message gives a null pointer, which
        // is tested before it is made into a string.
        const char* message =
            e.result.empty() ? nullptr : VeskaConsts::resultMessage(e.result.c_str());
        std::cout << "  result    " << (e.result.empty() ? "none" : e.result)
                  << (message != nullptr ? std::string(" (") + message + ")" : "") << ", from the "
                  << e.source << "\n";
    }
    if (!e.terminal.empty()) std::cout << "  terminal  " << e.terminal << "\n";
    if (e.merged) std::cout << "  recorded  through the fallback record, merged later\n";
    std::cout << "  process   " << e.pid << ", line " << e.port
              << (e.durable ? ", each row on the disk before going on" : "") << "\n"
              << "  request   " << common::Quote(tracing::MaskContainer(e.request)) << "\n";
    printItems(e.request, "              ");
    std::cout << "  served    " << e.served.size() << " request(s) of the terminal\n";
    for (const auto& r : e.served) {
        std::cout << "    " << r.seq << ". " << r.at << " " << r.kind << " (" << r.function << ") "
                  << common::Quote(tracing::MaskContainer(r.request));
        if (!r.answer.empty())
            std::cout << " -> answered " << common::Quote(tracing::MaskContainer(r.answer));
        std::cout << "\n";
    }
    // Tied to the end of the entry and not to the response, so an ended entry with an empty
    // response still prints the line.
    if (!e.ended.empty()) {
        std::cout << "  response  " << common::Quote(tracing::MaskContainer(e.response)) << "\n";
        printItems(e.response, "              ");
    }
}

std::string csvField(const std::string& s) {
    // Quotes are added only where a comma, a quote or a line break needs them, and inner quotes
    // are doubled: 5" roll, white becomes "5"" roll, white".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The first value of a key in the response, else in the request.
std::string valueOf(const JournalEntry& e, const std::string& key) {
    // An empty value in the response counts as absent, and the request is then tried.
    for (const std::string* dc : {&e.response, &e.request}) {
        const std::string v =
            common::FirstValue(common::Read(*dc, common::GroupLength::Anything), key);
        if (!v.empty()) return v;
    }
    return "";
}

// A card number's brand from its first digits (the masked form keeps the first six).
std::string brandOf(const std::string& card) {
    auto starts = [&](const char* p) { return card.rfind(p, 0) == 0; };
    // Both prefixes are 0 when the number is too short for them, and 0 lies in none of the ranges
    // below.
    const int two = card.size() >= 2 ? std::atoi(card.substr(0, 2).c_str()) : 0;
    const int four = card.size() >= 4 ? std::atoi(card.substr(0, 4).c_str()) : 0;
    if (card.empty()) return "";
    if (starts("4")) return "Visa";
    if ((two >= 51 && two <= 55) || (four >= 2221 && four <= 2720)) return "Mastercard";
    if (two == 34 || two == 37) return "American Express";
    // The order of the tests matters from here on: 6011, 65 and 62 also fall within the 56 to 69
    // range of Maestro, so they must be tested before it. A card beginning 6011 has 60 as its
    // first two digits and would otherwise be named Maestro.
    if (starts("6011") || starts("65") || (four >= 6440 && four <= 6499)) return "Discover";
    if (two == 35) return "JCB";
    if (two == 36 || two == 38 || two == 30) return "Diners Club";
    if (starts("62")) return "UnionPay";
    if (starts("50") || (two >= 56 && two <= 69)) return "Maestro";
    return "";
}

// What an accountant reads off an entry: decoded columns, then the raw items beside them.
const char* const kColumns[] = {
    "id",          "time_local",    "time_utc",      "terminal",     "device",
    "operation",   "function",      "amount",        "currency",     "result",
    "result_text", "source",        "authorisation", "transaction",  "card",
    "card_brand",  "terminal_time", "state",         "resolved_utc", "note",
    "duration_ms", "request",       "response"};

// The values must stay in the order and number of kColumns: the CSV header is printed from that
// table, and printExportJson pairs names and values by index. A new column has to be added at the
// same place in both.
std::vector<std::string> decoded(const JournalEntry& e, int currency) {
    const std::string cents = valueOf(e, "0004");
    std::string amount;
    {
        // Leading spaces are skipped, so a space-padded value reads like a bare one.
        size_t digits = 0;
        while (digits < cents.size() && cents[digits] == ' ') ++digits;
        const std::string n = cents.substr(digits);
        // Anything but plain digits leaves the amount empty, and the currency column is then left
        // empty with it.
        if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) {
            // At least three digits are needed to have one before the point: "5" becomes "005" and
            // then "0.05".
            const std::string padded = n.size() < 3 ? std::string(3 - n.size(), '0') + n : n;
            // The last two digits go after the point, and surplus leading zeros are then dropped:
            // "00001234" gives "000012.34" and ends as "12.34". Stopping at four characters keeps
            // the zero in "0.05".
            amount = padded.substr(0, padded.size() - 2) + "." + padded.substr(padded.size() - 2);
            while (amount.size() > 4 && amount[0] == '0') amount.erase(0, 1);
        }
    }
    const char* message = e.result.empty() ? nullptr : VeskaConsts::resultMessage(e.result.c_str());
    // Masked first, so that brandOf and the card column both work from the masked form.
    const std::string card = tracing::MaskItem("0015", valueOf(e, "0015"));
    const std::string& state = e.state;
    return {std::to_string(e.id),
            e.startedLocal,
            e.started,
            e.terminal,
            e.port,
            e.operation,
            e.function,
            amount,
            amount.empty() ? "" : std::to_string(currency),
            e.result,
            message != nullptr ? message : "",
            e.source,
            tracing::MaskItem("0014", valueOf(e, "0014")),
            tracing::MaskItem("0016", valueOf(e, "0016")),
            card,
            brandOf(card),
            tracing::MaskItem("0017", valueOf(e, "0017")),
            state,
            e.resolved,
            tracing::MaskCardNumbers(e.note),
            e.durationMs >= 0 ? std::to_string(e.durationMs) : "",
            tracing::MaskContainer(e.request),
            tracing::MaskContainer(e.response)};
}

// The header row is printed even when there are no entries. Rows end in CR LF, as RFC 4180 has it,
// and not in the bare newline used elsewhere.
void printCsv(const std::vector<JournalEntry>& entries, int currency) {
    bool first = true;
    for (const char* c : kColumns) {
        std::cout << (first ? "" : ",") << c;
        first = false;
    }
    std::cout << "\r\n";
    for (const auto& e : entries) {
        first = true;
        for (const auto& f : decoded(e, currency)) {
            std::cout << (first ? "" : ",") << csvField(f);
            first = false;
        }
        std::cout << "\r\n";
    }
}

// Writes one object a line from the same fields as the CSV. nlohmann::json sorts its keys, so they
// do not appear in the order of kColumns.
void printExportJson(const std::vector<JournalEntry>& entries, int currency) {
    for (const auto& e : entries) {
        const std::vector<std::string> fields = decoded(e, currency);
        nlohmann::json j = nlohmann::json::object();
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string name = kColumns[i];
            const std::string& v = fields[i];
            // Numbers are turned back from text: the id, duration and currency were made by
            // to_string, and an amount of "12.34" becomes 12.34. Other empty columns become null,
            // except request and response, which stay empty strings.
            if ((name == "id" || name == "duration_ms" || name == "currency") && !v.empty())
                j[name] = std::stoll(v);
            else if (name == "amount" && !v.empty())
                j[name] = std::stod(v);
            else
                j[name] = v.empty() && name != "request" && name != "response" ? nlohmann::json()
                                                                               : nlohmann::json(v);
        }
        std::cout << dumpLine(j) << "\n";
    }
}

// The start of today in the till's local time, as a UTC text for comparison with the entries.
std::string startOfToday() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    // -1 lets mktime work out whether summer time held at midnight; on the day the clocks change,
    // that can differ from the value for now.
    t.tm_isdst = -1;
    const time_t midnight = mktime(&t);
    struct tm u {};
    // In a zone one hour ahead of UTC, any time on 2026-12-18 gives 2026-12-17T23:00:00.000Z.
    gmtime_r(&midnight, &u);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &u);
    return text;
}

// Ends the process with status 1 when the journal cannot be opened, so callers get a usable
// journal and need no check of their own.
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
    // --today takes the place of --since when both are given; --until still applies.
    q.since = o.today ? startOfToday() : o.since;
    q.until = o.until;
    q.operation = o.operation;
    q.inDoubtOnly = o.inDoubt;
    q.terminal = o.terminal;
    return q;
}

// Called for journal and for export with the same Options, so a filter counts whether it stands
// before or after the word export. The options keep references into o, which must live until
// parsing is over.
void addFilters(CLI::App* sub, Options& o) {
    sub->add_flag("--today", o.today, "Only the entries of today (local time)");
    sub->add_option("--since", o.since,
                    "Only the entries started at or after this UTC time (2026-12-18 or "
                    "2026-12-18T13:00)");
    sub->add_option("--until", o.until, "Only the entries started before this UTC time");
    sub->add_option("--operation", o.operation, "Only this operation (Payment, Void, ...)");
    sub->add_flag("--in-doubt", o.inDoubt, "Only the entries in doubt");
    sub->add_option("--terminal", o.terminal,
                    "Only the entries of this terminal (its name, or the device of its line)");
}

}  // namespace

void AddJournalCommand(CLI::App& app) {
    // Each callback captures this pointer by value, which keeps the fields alive for the parser
    // after this function returns.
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
    // None or one: without a subcommand the journal is listed.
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
        // false may mean an unknown id or a failed read; the journal's error text, when there is
        // one, is added to tell them apart.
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
        // Only a resolved entry leaves with 0 from inside the switch. std::exit does not return,
        // so that case needs no break; the others print their reason and go on to the exit with 1
        // below.
        switch (j->Resolve(o->id, o->note)) {
            case Journal::Resolved:
                std::cout << "Entry " << o->id << " resolved.\n";
                std::exit(0);
            case Journal::NotFound:
                std::cerr << "veska-ecr journal: no entry " << o->id << "\n";
                break;
            case Journal::NotInDoubt: {
                // The entry is read again only to name the state it is in.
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
    auto* csv = exportCsv->add_flag(
        "--csv", o->csv,
        "As CSV (RFC 4180): id, time_local, time_utc, terminal, device, operation, function, "
        "amount, currency, result, result_text, source, authorisation, transaction, card, "
        "card_brand, terminal_time, state, resolved_utc, note, duration_ms, then the raw request "
        "and response");
    auto* json = exportCsv->add_flag("--json", o->json, "The same columns, one JSON object a line");
    // The parser refuses the two flags of export when given together.
    csv->excludes(json);
    exportCsv->add_option("--currency", o->currency,
                          "The ISO 4217 number of the amounts' currency (default 978, the euro)");
    addFilters(exportCsv, *o);
    exportCsv->callback([o] {
        // Checked before the journal is opened. --json given to journal itself passes as well,
        // since it sets the same field.
        if (!o->csv && !o->json) {
            std::cerr << "veska-ecr journal export: --csv or --json\n";
            std::exit(1);
        }
        auto j = openJournal(*o);
        const auto entries = j->List(queryOf(*o));
        if (o->json)
            printExportJson(entries, o->currency);
        else
            printCsv(entries, o->currency);
        std::cout.flush();
        // List returns only the entries, so a failure is learnt from Error(), here after the rows
        // have been written.
        std::exit(j->Error().empty() ? 0 : 1);
    });

    journal->callback([o, journal] {
        // With a subcommand given there is nothing to list here.
        if (!journal->get_subcommands().empty()) return;
        auto j = openJournal(*o);
        const auto entries = j->List(queryOf(*o));
        // Checked before anything is printed, so a failed read is not taken for an empty journal.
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
        // Left out with --json, whose output must hold objects only; no entries then means no
        // lines.
        if (!o->json && entries.empty()) std::cout << "No entries.\n";
        // Rows that still wait in a fallback record are not listed yet: the host is told.
        const std::string path = j->Path();
        // Journal/veska.db gives the directory Journal and the prefix veska.db.fallback-; a path
        // without a slash is looked for in the current directory.
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string prefix =
            (slash == std::string::npos ? path : path.substr(slash + 1)) + ".fallback-";
        // A directory that cannot be opened only means no warning; the listing stands.
        if (DIR* d = opendir(dir.c_str())) {
            int waiting = 0;
            while (struct dirent* f = readdir(d))
                waiting += std::string(f->d_name).rfind(prefix, 0) == 0;
            closedir(d);
            // Sent to standard error so that JSON lines on standard output stay whole. The warning
            // does not change the exit status.
            if (waiting > 0)
                std::cerr << "veska-ecr journal: warning: the journal is degraded: " << waiting
                          << " fallback record(s) of running tills wait beside it (veska-ecr "
                             "doctor says why)\n";
        }
        std::cout.flush();
        // 3 needs both --in-doubt and at least one entry found, so a script can test for doubt
        // without reading the output; a plain listing that happens to include such entries still
        // gives 0.
        std::exit(o->inDoubt && !entries.empty() ? 3 : 0);
    });
}
