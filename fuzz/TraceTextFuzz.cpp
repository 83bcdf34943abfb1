// Outside text through the tracer, on arbitrary bytes: whatever a value holds, each entry is one
// line of the file, a value read back from its escapes is the value as it was masked, and no
// card number is left in it; the masking alone keeps every character but digits, and masking
// twice masks nothing more.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"
#include "tracing/TraceEscape.h"

using fuzzing::Check;

namespace {

// Plain comparisons accept any byte, whereas the C library's isdigit is undefined for the negative
// values a char may hold.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Luhn check: counting from the right, every second digit is doubled, less 9 when that exceeds 9.
// For 18 the sum is 8 + 2 = 10, so it is valid.
bool luhnValid(const std::string& digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

// Written apart from the masking itself: every chain of digit groups joined by single spaces
// or dashes, and every run of consecutive groups in it with 13 to 19 digits.
void checkNoCardNumber(const std::string& text, const char* where) {
    size_t i = 0;
    while (i < text.size()) {
        // A chain starts only at the first digit of a run.
        if (!isDigit(text[i]) || (i > 0 && isDigit(text[i - 1]))) {
            ++i;
            continue;
        }
        std::vector<std::string> groups;
        size_t j = i;
        for (;;) {
            size_t k = j;
            while (k < text.size() && isDigit(text[k])) ++k;
            groups.push_back(text.substr(j, k - j));
            // One separator followed by a digit continues the chain; two spaces in a row, or a
            // separator at the end of the text, close it.
            if (k + 1 < text.size() && (text[k] == ' ' || text[k] == '-') && isDigit(text[k + 1])) {
                j = k + 1;
                continue;
            }
            i = k;
            break;
        }
        for (size_t first = 0; first < groups.size(); ++first) {
            std::string digits;
            // Groups of 4, 4, 4 and 4 digits give lengths 4, 8, 12 and 16, and only the last is
            // tested. Past 19 digits, adding groups cannot bring the length back into range, so
            // the loop stops.
            for (size_t last = first; last < groups.size() && digits.size() <= 19; ++last) {
                digits += groups[last];
                if (digits.size() >= 13 && digits.size() <= 19)
                    Check(!luhnValid(digits),
                          std::string("a card number in ") + where + ": " + digits);
            }
        }
    }
}

// Binary mode keeps each CR LF as written, which the entry parsing relies on. A file that cannot
// be opened reads as an empty string, which then fails the banner check.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool startsWithStamp(const std::string& line) {
    static const char pattern[] = "dd/dd dd:dd:dd.ddd - ";
    // sizeof counts the terminating null, so the stamp is 21 characters long.
    if (line.size() < sizeof pattern - 1) return false;
    for (size_t i = 0; i + 1 < sizeof pattern; ++i)
        if (pattern[i] == 'd' ? !isDigit(line[i]) : line[i] != pattern[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::EnterWorkspace(argc, argv);
    // Created after EnterWorkspace so that it lands in the private directory; without this folder
    // there would be no trace file to read back.
    mkdir("Log", 0700);
    g_tracer->SetTraceMode(255);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string detail = in.ConsumeRandomLengthString(512);
    // Takes whatever detail left over, so it must be consumed last.
    const std::string raw = in.ConsumeRemainingBytesAsString();

    const std::string masked = tracing::MaskCardNumbers(detail);
    Check(masked.size() == detail.size(), "masking changed the length");
    // Indexing masked with detail's positions relies on the equal sizes just checked.
    for (size_t i = 0; i < detail.size(); ++i)
        Check(masked[i] == detail[i] || (masked[i] == '*' && isDigit(detail[i])),
              "masking changed a character that is not a digit");
    Check(tracing::MaskCardNumbers(masked) == masked, "masking twice masks more");
    checkNoCardNumber(masked, "masked text");

    std::string escaped;
    tracing::AppendEscaped(escaped, detail);
    // The cast keeps bytes from 0x80 up from comparing as negative and being taken for control
    // characters.
    for (char c : escaped)
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a control character escaped");
    Check(tracing::Unescape(escaped) == detail, "an escaped value does not read back");

    // The tracer may not have a path yet, in which case the name is built from the date. The old
    // file is removed so that the one read back holds only this input's entries.
    const std::string path = g_tracer->LogFilePath().empty() ? "Log/" + CTracing::GetDate() + ".log"
                                                             : g_tracer->LogFilePath();
    std::remove(path.c_str());
    g_tracer->Trace("VESKAAPI::", "FunctionTemplate - Exception de la fonction Display : ", detail,
                    255);
    g_tracer->Trace("CRS232::", "Send - Trame : ", 255);
    // Continues the line begun by the Trace call before it, so the three calls make two entries.
    g_tracer->TraceRaw(raw, 255);
    // The file is closed before it is read, and the path is asked for again because tracing may
    // have set it since.
    g_tracer->CloseLogFile();
    const std::string file = readFile(g_tracer->LogFilePath());

    // After the banner, three entries: one line each.
    std::vector<std::string> entries;
    const size_t bodyStart = file.find("\r\n\r\n\r\n");
    Check(bodyStart != std::string::npos, "no banner");
    // Skips two of the three line breaks; the third is the one that opens the first entry.
    size_t pos = bodyStart + 4;
    while (pos < file.size()) {
        Check(file.compare(pos, 2, "\r\n") == 0, "an entry does not start a line");
        // Line breaks come before entries, not after them, so the last entry has none behind it
        // and runs to the end of the file. With pos 100 and end 150, the line is the 48 characters
        // from 102.
        const size_t end = file.find("\r\n", pos + 2);
        const std::string line =
            file.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
        Check(startsWithStamp(line), "a line that is not an entry: " + line);
        // Drops the 21-character stamp, whose presence was just checked.
        entries.push_back(line.substr(21));
        pos = end == std::string::npos ? file.size() : end;
    }
    Check(entries.size() == 2, "not one line per entry");
    const std::string first = "VESKAAPI::FunctionTemplate - Exception de la fonction Display : ";
    const std::string second = "CRS232::Send - Trame : ";
    // These prefixes must match before the next check, which cuts them off by length to reach the
    // values.
    Check(entries[0].compare(0, first.size(), first) == 0 &&
              entries[1].compare(0, second.size(), second) == 0,
          "the library's own text changed");
    // Unescaping gives the masked text and not the original, so masking has to happen before
    // escaping.
    Check(tracing::Unescape(entries[0].substr(first.size())) == masked &&
              tracing::Unescape(entries[1].substr(second.size())) == tracing::MaskCardNumbers(raw),
          "the values do not read back as they were masked");
    // Searched after unescaping, so that escapes cannot hide a separator or digit from the search.
    for (const auto& e : entries) checkNoCardNumber(tracing::Unescape(e), "a trace entry");
    return 0;
}
