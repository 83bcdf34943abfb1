/*
 * Streams one HTML page in a fixed order: head and title, the day's counts and warnings, the
 * summary table, one section for each chosen operation, then the JSON data and the script. Trace
 * text goes through escape() on its way into markup and through scriptSafe() on its way into the
 * script element. Operation::index ties table rows, section ids and JSON objects together, so it
 * must be unique among the chosen operations.
 */
#include "tools/trace/HtmlWriter.h"

#include <string>

#include "tools/trace/HtmlAssets.h"
#include "tools/trace/JsonModel.h"
#include "tools/trace/TextPrinter.h"

namespace trace {

namespace {

// Works one character at a time, so an ampersand it has just written is not escaped again. Text
// that is already escaped gets a second layer. Apostrophes pass unchanged, so an attribute filled
// from here must use double quotes.
std::string escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// JSON inside a script element: no "</script>" or "<!--" can end or confuse it.
std::string scriptSafe(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

// OutcomeKnown() has to come first, because it guards the dereference of op.result. An empty code
// counts as not succeeded.
bool succeeded(const Operation& op) {
    return op.OutcomeKnown() && op.result->code == "0000";
}

// Returns finished markup, so callers must not escape it again. When the code is empty the item is
// shown instead, and in the "bad" style, since succeeded() looks at the code alone.
std::string resultCell(const Operation& op) {
    if (!op.OutcomeKnown()) return "<span class=\"bad\">outcome unknown</span>";
    if (op.result->item.empty()) return "<span class=\"none\">(empty)</span>";
    std::string code = op.result->code.empty() ? op.result->item : op.result->code;
    return std::string("<span class=\"") + (succeeded(op) ? "ok" : "bad") + "\">" + escape(code) +
           "</span>";
}

// The header and each row hold ten cells in the same order; a new column needs both. The first
// cell links to the id that section() writes, so both must be given the same operations.
void summary(std::ostream& out, const std::vector<const Operation*>& chosen) {
    out << "<table class=\"summary\" id=\"summary\">\n<thead><tr><th>#</th><th>start</th>"
           "<th>end</th><th>duration</th><th>operation</th><th>function</th><th>result</th>"
           "<th>message</th><th>frames</th><th>dialogue</th></tr></thead>\n<tbody>\n";
    for (const Operation* op : chosen) {
        out << "<tr data-operation=\"" << op->index << "\"><td class=\"num\"><a href=\"#op-"
            << op->index << "\">" << op->index << "</a></td><td>" << escape(op->start.timeText())
            << "</td><td>"
            << (op->hasEnd ? escape(op->end.timeText()) : "<span class=\"bad\">cut</span>")
            << "</td><td class=\"num\">" << op->durationMs() << " ms</td><td>" << escape(op->name)
            << "</td><td>" << escape(op->fct) << "</td><td>" << resultCell(*op) << "</td><td>"
            << escape(op->OutcomeKnown() ? op->result->message : std::string())
            << "</td><td class=\"num\">" << op->frameCount() << "</td><td>"
            << (op->dialogueKnown ? (op->acknowledged ? "acknowledged" : "plain") : "?")
            << (op->terminalLogged ? "" : ", terminal not logged") << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

void section(std::ostream& out, const Operation& op) {
    out << "<section class=\"op\" id=\"op-" << op.index << "\">\n<h2>#" << op.index << " "
        << escape(op.name) << (op.fct.empty() ? "" : " (" + escape(op.fct) + ")") << "</h2>\n"
        << "<p class=\"meta\">" << escape(op.start.text()) << " &rarr; "
        << (op.hasEnd ? escape(op.end.timeText()) : std::string("(no end line)")) << ", "
        << op.durationMs() << " ms &middot; result " << resultCell(op);
    if (op.OutcomeKnown() && !op.result->message.empty()) out << " " << escape(op.result->message);
    out << " &middot; trace levels seen: " << escape(LevelsText(op.levels)) << "</p>\n";
    if (!op.warnings.empty()) {
        out << "<ul class=\"warnings\">";
        for (const auto& w : op.warnings) out << "<li>" << escape(w) << "</li>";
        out << "</ul>\n";
    }
    // Both containers are left empty, with the index in their ids (diagram-3 and steps-3 for
    // operation 3). The steps reach the page only through the JSON block.
    out << "<div class=\"diagram-host\" id=\"diagram-" << op.index << "\"></div>\n"
        << "<details><summary>Steps, decoded</summary><ol class=\"steps\" id=\"steps-" << op.index
        << "\"></ol></details>\n</section>\n";
}

}  // namespace

// The heading counts the whole day, while the table, the sections and the JSON cover only
// `chosen`: with 12 operations and 2 chosen it says "12 operations" above two rows.
void WriteHtml(std::ostream& out, const Day& day, const std::vector<const Operation*>& chosen) {
    const std::string title = day.file.empty() ? std::string("trace") : day.file;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>veska-trace: " << escape(title) << "</title>\n<style>" << kHtmlStyle
        << "</style>\n</head>\n<body>\n<h1>Trace " << escape(title) << "</h1>\n<p class=\"sub\">"
        << day.operations.size() << " operation" << (day.operations.size() == 1 ? "" : "s");
    // front() and back() need a non-empty list. If the last operation has no end line, its start
    // closes the range.
    if (!day.operations.empty())
        out << ", " << escape(day.operations.front().start.text()) << " to "
            << escape((day.operations.back().hasEnd ? day.operations.back().end
                                                    : day.operations.back().start)
                          .timeText());
    out << "; " << day.entries << " entries</p>\n";
    if (!day.warnings.empty()) {
        out << "<ul class=\"warnings\">";
        for (const auto& w : day.warnings) out << "<li>" << escape(w) << "</li>";
        out << "</ul>\n";
    }
    out << "<noscript><p>The diagrams are drawn by the page's script.</p></noscript>\n";
    summary(out, chosen);
    for (const Operation* op : chosen) section(out, *op);

    nlohmann::json data = DayJson(day);
    // DayJson stores a count under this key. It must become an array before the loop, as push_back
    // on a number throws.
    data["operations"] = nlohmann::json::array();
    for (const Operation* op : chosen) data["operations"].push_back(OperationJson(day, *op));
    // The data element comes before the script, so it is already in the page when the script runs.
    // scriptSafe() must work on the dumped text; applied earlier, its backslashes would be escaped
    // by the dump.
    out << "<div id=\"tip\"></div>\n<script type=\"application/json\" id=\"day-data\">"
        << scriptSafe(DumpJson(data)) << "</script>\n<script>" << kHtmlScript
        << "</script>\n</body>\n</html>\n";
}

}  // namespace trace
