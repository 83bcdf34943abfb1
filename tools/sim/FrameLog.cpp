#include "tools/sim/FrameLog.h"

#include <sys/time.h>

#include <ctime>

#include "tools/common/Container.h"
#include "tracing/CardMask.h"

namespace sim {

namespace {

// Card numbers are shown masked, as in the register's trace: the dialogue goes to consoles and
// log files.
std::string Quote(const std::string& text) {
    return common::Quote(tracing::MaskCardNumbers(text));
}

// Frames and their pieces, walked item by item so that keys and lengths stay as they are.
std::string MaskedBytes(const std::string& bytes) {
    return bytes.compare(0, 3, "DLE") == 0 ? tracing::MaskFrame(bytes)
                                           : tracing::MaskCardNumbers(bytes);
}

// One line for a log: 0020="Inserez carte" A001{ 0016="1" }; a text that is not a run of
// items is shown quoted as it is.
std::string Describe(const std::string& dc) {
    const common::Container c = common::Read(dc);
    if (!c.ok()) return common::Quote(tracing::MaskContainer(dc));
    std::string out;
    for (const common::Node& n : c.nodes) {
        if (!out.empty()) out += ' ';
        if (!n.group) {
            out += n.key + "=" + common::Quote(tracing::MaskItem(n.key, n.value));
            continue;
        }
        out += n.key + "{";
        for (const common::Node& i : n.items)
            out += " " + i.key + "=" + common::Quote(tracing::MaskItem(i.key, i.value));
        out += " }";
    }
    return out;
}

std::string Stamp() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm local {};
    localtime_r(&tv.tv_sec, &local);
    char text[32];
    size_t n = std::strftime(text, sizeof text, "%H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03ld", static_cast<long>(tv.tv_usec / 1000));
    return text;
}

const char* Arrow(Direction d) {
    return d == Direction::FromRegister ? "ECR>TPE" : "TPE>ECR";
}

}  // namespace

std::string FrameLog::Summary(const std::string& type, const std::string& data) {
    std::string out = type;
    if (data.size() < 7) {
        if (!data.empty()) out += "  " + Quote(data);
        return out;
    }
    out += " " + data.substr(0, 3) + " " + data.substr(3, 4);
    const std::string dc = data.substr(7);
    if (!dc.empty()) out += "  " + Describe(dc);
    return out;
}

void FrameLog::frame(Direction d, const peer::Frame& f) {
    if (quiet_) return;
    std::string text = Stamp() + " " + Arrow(d) + " " + Summary(f.type, f.data);
    if (!f.trailerOk) text += "  [wrong trailer]";
    line(text);
    if (raw_) line("             raw " + common::Quote(MaskedBytes(f.raw)));
}

void FrameLog::bytes(Direction d, const std::string& what, const std::string& raw) {
    if (quiet_) return;
    // A long run is cut short on its line unless the bytes were asked for.
    constexpr size_t kShown = 60;
    if (raw_ || raw.size() <= kShown) {
        line(Stamp() + " " + Arrow(d) + " " + what + " " + common::Quote(MaskedBytes(raw)));
    } else {
        line(Stamp() + " " + Arrow(d) + " " + what + " " +
             common::Quote(MaskedBytes(raw).substr(0, kShown)) + "... (" +
             std::to_string(raw.size()) + " bytes)");
    }
}

void FrameLog::note(const std::string& text) {
    if (!quiet_) line("             -- " + tracing::MaskCardNumbers(text));
}

void FrameLog::warn(const std::string& text) {
    line("veska-tpe-sim: " + tracing::MaskCardNumbers(text));
}

void FrameLog::line(const std::string& text) {
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace sim
