/*
 * Logs writes and purges on their way to the real line, and swaps that line into the global
 * message object in place of the configured port.
 */
#include "tests/dialogue/ProbedLine.h"

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "message/CPostProcess.h"

namespace dialogue {

std::unique_ptr<ProbedLine> ProbedLine::Open(const std::string& path) {
    auto probe = std::make_unique<ProbedLine>();
    platform::TermiosLine& l = probe->line_;
    // The steps run in this order and stop at the first that fails.
    if (!l.openDevice(path) || !l.readSettings() ||
        !l.applyMode("baud=115200 data=8 parity=n stop=1") || !l.writeSettings() ||
        !l.setTimeouts())
        return nullptr;
    return probe;
}

long ProbedLine::read(char* buf, size_t max, int timeoutMs) {
    return line_.read(buf, max, timeoutMs);
}

long ProbedLine::write(const char* buf, size_t len, int timeoutMs) {
    // Logged before the call, so a failed write counts too.
    events_.push_back('W');
    return line_.write(buf, len, timeoutMs);
}

void ProbedLine::purge() {
    events_.push_back('P');
    line_.purge();
}

LineProbe::LineProbe(const std::string& path) : pending_(ProbedLine::Open(path)) {}

void LineProbe::install() {
    // Also covers a second call, since the move below empties pending_.
    if (pending_ == nullptr) return;
    CRS232* configured = g_postProcess->Port();
    // Taken before the move, which leaves pending_ null.
    installed_ = pending_.get();
    auto port = new CRS232(std::move(pending_), "COM1");
    if (configured != nullptr) {
        port->ackFlag = configured->ackFlag;
        port->crcFlag = configured->crcFlag;
        port->cbckFlag = configured->cbckFlag;
    }
    g_postProcess->ReleasePort();
    g_postProcess->preProcess->port = port;
}

}  // namespace dialogue
