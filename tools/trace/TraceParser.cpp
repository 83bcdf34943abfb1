/*
 * Reads a trace file into a finished day: the bytes are split into entries, each entry is
 * classified and fed to a builder, and every operation is then completed. Masking of card numbers
 * comes last, over the whole model, so it also covers text added by the earlier stages. Loading
 * from disk wraps this with checks that give each kind of failure its own message.
 */
#include "tools/trace/TraceParser.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/trace/DialogueBuilder.h"
#include "tools/trace/DialogueInference.h"
#include "tools/trace/EntryReader.h"
#include "tools/trace/LineKinds.h"
#include "tracing/CardMask.h"

namespace trace {

namespace {

// A file written by an older library, or copied from elsewhere, may hold card numbers in the
// clear: whatever the reader shows, prints or writes has them masked.
void maskFrame(Frame& f) {
    // Message, raw bytes and container are laid out differently, so each has its own masking
    // function. A new text field in the model that can carry trace content needs a line here or in
    // the two functions below.
    if (f.data) *f.data = tracing::MaskMessage(*f.data);
    f.raw = tracing::MaskFrame(f.raw);
    f.knownDc = tracing::MaskContainer(f.knownDc);
    for (auto& n : f.notes) tracing::MaskCardNumbersInPlace(n);
}

void maskStep(Step& s) {
    maskFrame(s.frame);
    tracing::MaskCardNumbersInPlace(s.what);
    s.dc = tracing::MaskContainer(s.dc);
    s.answer = tracing::MaskContainer(s.answer);
}

void maskDay(Day& day) {
    for (auto& w : day.warnings) tracing::MaskCardNumbersInPlace(w);
    for (auto& s : day.outside) maskStep(s);
    for (auto& o : day.operations) {
        for (auto& s : o.steps) maskStep(s);
        if (o.result) o.result->item = tracing::MaskContainer(o.result->item);
        for (auto& w : o.warnings) tracing::MaskCardNumbersInPlace(w);
    }
}

// The library names each day's file "yyyy_mm_dd.log": the year its time stamps leave out.
void DateFromName(const std::string& path, Day& day) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int y = 0, m = 0, d = 0;
    // Room for the 7 characters that %7s may store, plus the terminating zero.
    char rest[8] = {};
    // "2017_10_23.log" sets 2017 and 10. In "2017_10_23.log.bak" the rest reads ".log.ba", so the
    // name is refused and year and month keep their 0.
    if (std::sscanf(name.c_str(), "%4d_%2d_%2d%7s", &y, &m, &d, rest) == 4 &&
        std::strcmp(rest, ".log") == 0 && y > 0 && m >= 1 && m <= 12 && d >= 1 && d <= 31) {
        day.year = y;
        day.month = m;
    }
}

}  // namespace

Day ParseTrace(const std::string& bytes, const std::string& name, const std::string& terminal) {
    Day day;
    day.file = name;
    DateFromName(name, day);
    EntryFile file = ReadEntries(bytes);
    day.banner = file.banner;
    day.crlf = file.crlf;
    // Assigned before the builder gets the day, since a later assignment would wipe out warnings
    // added in between.
    day.warnings = file.warnings;
    DialogueBuilder builder(day);
    for (const auto& e : file.entries)
        if (terminal.empty() || e.terminal == terminal) builder.add(e, Classify(e));
    builder.finish();
    // Runs after finish(), when the list of operations is complete, because the last operation is
    // flagged as such.
    for (size_t i = 0; i < day.operations.size(); ++i)
        CompleteOperation(day.operations[i], i + 1 == day.operations.size());
    maskDay(day);
    return day;
}

bool LoadTrace(const std::string& path, Day& day, std::string& error, const std::string& terminal) {
    // The word struct is needed because the function stat has the same name.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Opening a directory for reading can succeed and fail only at the read, so it is ruled out by
    // name here.
    if (S_ISDIR(st.st_mode)) {
        error = path + ": is a directory; give the day's file (Log/yyyy_mm_dd.log)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    if (bytes.empty()) {
        error = path + ": the file is empty";
        return false;
    }
    // From here on the caller's day is replaced, even if the next check fails; the earlier
    // failures leave it as it was.
    day = ParseTrace(bytes, path, terminal);
    if (day.entries == 0) {
        error =
            path + ": not a trace file: no line starts with a time stamp \"dd/mm hh:mm:ss.mmm - \"";
        return false;
    }
    return true;
}

}  // namespace trace
