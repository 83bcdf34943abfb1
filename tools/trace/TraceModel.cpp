/*
 * Supplies the arithmetic and text forms of time stamps, and the slicing of a frame's message into
 * its parts. The frame accessors work on logged data first and turn to the hints where it is
 * missing, so callers need not know which source a value came from.
 */
#include "tools/trace/TraceModel.h"

#include <cstdio>

#include "message/VeskaConsts.h"

namespace trace {

namespace {
// Days before each month of a common year: the trace has no year, so a leap day only shifts
// the scale by one day after February, which durations within a file never cross.
constexpr int kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
}  // namespace

int64_t Stamp::ms() const {
    // A month outside 1 to 12 counts as January, which keeps the table index in range.
    int m = month >= 1 && month <= 12 ? month : 1;
    int64_t days = kDaysBefore[m] + day;
    // 23/10 16:51:07.045 is day 273 + 23 = 296 and gives 25635067045, too large for 32 bits; days
    // is 64-bit so that the whole sum is.
    return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + milli;
}

std::string Stamp::text() const {
    char buf[32];
    snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d.%03d", day, month, hour, minute, second,
             milli);
    return buf;
}

std::string Stamp::timeText() const {
    // Drops "dd/mm " from the front, so it relies on the field order and widths in text().
    return text().substr(6);
}

std::string Stamp::isoText(int fileYear, int fileMonth) const {
    char buf[48];
    if (fileYear <= 0) {
        snprintf(buf, sizeof buf, "--%02d-%02dT%02d:%02d:%02d.%03d", month, day, hour, minute,
                 second, milli);
        return buf;
    }
    int year = fileYear;
    // A stamp of 31/12 in a file of January 2018 belongs to 2017.
    if (fileMonth == 1 && month == 12) --year;
    if (fileMonth == 12 && month == 1) ++year;
    snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day, hour, minute,
             second, milli);
    return buf;
}

std::string Frame::header() const {
    return data ? data->substr(0, 3) : std::string();
}

std::string Frame::fct() const {
    if (data && data->size() >= 7) return data->substr(3, 4);
    return fctHint;
}

std::string Frame::dc() const {
    // Logged data decides even when it ends before the container: the result is then empty, and
    // the known part is not used.
    if (data && data->size() > 7) return data->substr(7);
    return data ? std::string() : knownDc;
}

int64_t Operation::durationMs() const {
    // An operation without an end also yields 0, so check hasEnd to tell it from an instant one.
    if (!start.valid() || !end.valid()) return 0;
    return end.ms() - start.ms();
}

size_t Operation::frameCount() const {
    size_t n = 0;
    for (const auto& s : steps)
        if (s.kind == StepKind::Frame) ++n;
    return n;
}

bool IsTerminalRequest(const std::string& fct) {
    using VeskaConsts::FunctionIDs;
    return fct == FunctionIDs::ECRInput || fct == FunctionIDs::Display ||
           fct == FunctionIDs::Print || fct == FunctionIDs::Intermediate;
}

}  // namespace trace
