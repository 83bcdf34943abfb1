/*
 * Turns the raw bytes of a trace file into entries. ReadEntries trims trailing NULs, makes one
 * pass to find the lines that open with a valid stamp and " - ", then cuts the text between one
 * start and the next. Each piece has its line ends decoded, a joined banner cut off and its
 * escapes undone before the terminal name and the prefix are taken from its front. Damage in the
 * file becomes a warning and reading goes on.
 */
#include "tools/trace/EntryReader.h"

#include <cctype>
#include <cstring>

#include "tracing/CTracing.h"
#include "tracing/TraceEscape.h"
#include "tracing/TraceTexts.h"

namespace trace {

namespace {

constexpr size_t kStampLength = 18;         // "23/10 16:51:07.045"
constexpr size_t kLead = kStampLength + 3;  // and " - "
constexpr const char* kBannerTitle = "#              VESKA ECR-EFT API";
// 'd' matches a digit and any other character only itself. Its length must stay equal to kLead,
// since isCutLead indexes it up to kLead - 1.
constexpr const char* kPattern = "dd/dd dd:dd:dd.ddd - ";

bool isDigit(char c) {
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold for bytes above 0x7F.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The caller must have checked that all n characters are digits: "045" goes 0, 4, 45.
int number(const std::string& s, size_t pos, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (s[pos + i] - '0');
    return v;
}

// The end of the file holds the first characters of an entry that was never finished.
bool isCutLead(const std::string& bytes, size_t pos) {
    size_t n = bytes.size() - pos;
    // Nothing after the last line feed is a normal ending, and kLead or more characters cannot be
    // a cut lead.
    if (n == 0 || n >= kLead) return false;
    for (size_t i = 0; i < n; ++i) {
        char want = kPattern[i];
        char c = bytes[pos + i];
        if (want == 'd' ? !isDigit(c) : c != want) return false;
    }
    return true;
}

std::string decodeLineEnds(const std::string& text, bool crlf) {
    if (!crlf) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '\r' directly before '\n' is dropped; a lone one is content and stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

// "[name] " at the start: the terminal's name, as the library writes it (tracing::TerminalName).
void splitTerminal(Entry& e) {
    if (e.text.empty() || e.text[0] != '[') return;
    const size_t end = e.text.find("] ");
    // end - 1 is the length of the name, so this refuses "[] " and names above the maximum.
    if (end == std::string::npos || end < 2 || end > tracing::kTerminalNameMax + 1) return;
    const std::string name = e.text.substr(1, end - 1);
    // A name that TerminalName would change was not written by it, so the bracket stays in the
    // text.
    if (tracing::TerminalName(name) != name) return;
    e.terminal = name;
    e.text.erase(0, end + 2);
}

void splitPrefix(Entry& e) {
    for (const char* p : tracing::text::kPrefixes) {
        size_t n = std::strlen(p);
        // compare also fails when the text is shorter than the prefix, so no length check is
        // needed. The first match in table order wins.
        if (e.text.compare(0, n, p) == 0) {
            e.prefix = p;
            e.text.erase(0, n);
            return;
        }
    }
}

// Empty text counts as blank, so a file that opens directly with an entry gives no warning.
bool onlyBannerOrBlank(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') return false;
        pos = eol + 1;
    }
    return true;
}

}  // namespace

bool ParseStamp(const std::string& bytes, size_t pos, Stamp& out) {
    if (pos + kStampLength > bytes.size()) return false;
    for (size_t i = 0; i < kStampLength; ++i) {
        char want = kPattern[i];
        char c = bytes[pos + i];
        if (want == 'd' ? !isDigit(c) : c != want) return false;
    }
    Stamp s;
    s.day = number(bytes, pos, 2);
    s.month = number(bytes, pos + 3, 2);
    s.hour = number(bytes, pos + 6, 2);
    s.minute = number(bytes, pos + 9, 2);
    s.second = number(bytes, pos + 12, 2);
    s.milli = number(bytes, pos + 15, 3);
    // The day is checked against 31 whatever the month, and second 60 is accepted. On failure out
    // is left untouched.
    if (s.day < 1 || s.day > 31 || s.month < 1 || s.month > 12 || s.hour > 23 || s.minute > 59 ||
        s.second > 60)
        return false;
    out = s;
    return true;
}

EntryFile ReadEntries(const std::string& input) {
    EntryFile file;
    std::string bytes = input;
    // A file that was being written when the machine stopped often ends in NUL blocks.
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0') --end;
    if (end < bytes.size()) {
        file.warnings.push_back("the file ends with " + std::to_string(bytes.size() - end) +
                                " NUL bytes (written when the system stopped?); they are ignored");
        bytes.resize(end);
    }
    // One CRLF anywhere sets the mode for the whole file.
    file.crlf = bytes.find("\r\n") != std::string::npos;

    // Entry starts: the start of the file, or just after a line feed.
    struct Start {
        size_t pos;
        size_t line;
        Stamp at;
    };
    std::vector<Start> starts;
    size_t line = 1;
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
        if (pos == 0 || bytes[pos - 1] == '\n') {
            Stamp at;
            // ParseStamp must come first: it proves that pos + kStampLength is within the bytes,
            // and compare throws beyond their end.
            if (ParseStamp(bytes, pos, at) && bytes.compare(pos + kStampLength, 3, " - ") == 0)
                starts.push_back({pos, line, at});
        }
        if (bytes[pos] == '\n') ++line;
    }

    // With no entry at all the whole file is preamble.
    const size_t firstStart = starts.empty() ? bytes.size() : starts.front().pos;
    std::string preamble = bytes.substr(0, firstStart);
    if (preamble.find(kBannerTitle) != std::string::npos) file.banner = true;
    if (!onlyBannerOrBlank(preamble))
        file.warnings.push_back(
            "line 1: the file does not start with an entry (cut at the beginning?); " +
            std::to_string(preamble.size()) + " bytes before the first entry are skipped");

    for (size_t i = 0; i < starts.size(); ++i) {
        size_t from = starts[i].pos + kLead;
        size_t to = i + 1 < starts.size() ? starts[i + 1].pos : bytes.size();
        if (i + 1 < starts.size()) {
            // The line break that opens the next entry is not part of this one.
            --to;
            if (to > from && bytes[to - 1] == '\r') --to;
        } else {
            // Only the last entry can be followed by a cut stamp. An ending such as "\n23/10 16:5"
            // fits the pattern for all 10 characters, so the entry stops before that line feed.
            size_t lastBreak = bytes.rfind('\n', to == 0 ? 0 : to - 1);
            if (lastBreak != std::string::npos && lastBreak >= from &&
                isCutLead(bytes, lastBreak + 1)) {
                file.warnings.push_back("the file ends in the middle of an entry's time stamp (\"" +
                                        bytes.substr(lastBreak + 1) + "\"); it is ignored");
                to = lastBreak;
                if (to > from && bytes[to - 1] == '\r') --to;
            }
        }
        Entry e;
        e.line = starts[i].line;
        e.at = starts[i].at;
        e.text =
            decodeLineEnds(from < to ? bytes.substr(from, to - from) : std::string(), file.crlf);
        // A banner inside an entry: another day's file was appended to this one.
        size_t banner = e.text.find(std::string("\n") + kBannerTitle);
        if (banner != std::string::npos) {
            file.banner = true;
            file.warnings.push_back("line " + std::to_string(e.line) +
                                    ": a banner follows this entry (files joined?)");
            // Everything from the banner up to the next entry is dropped.
            e.text.resize(banner);
        }
        // Values from the line and the host are written escaped, one entry to a line.
        e.text = tracing::Unescape(e.text);
        // The terminal name goes first: both splits look only at the start of the text, and the
        // prefix comes after the name.
        splitTerminal(e);
        splitPrefix(e);
        file.entries.push_back(std::move(e));
    }
    return file;
}

}  // namespace trace
