/*
 * Builds one test's setup in a fixed order: the constructor writes the configuration around the
 * terminal's device path, the test scripts `term`, and `open()` creates the API before it starts
 * that script. `finish()` then yields the script's verdict, and the destructor collects it if the
 * test did not. The expected frames are composed from `Frame()` and the header of the dialogue in
 * use, while the trace checks reread the stored text and compare whole entries.
 */
#include "tests/dialogue/Rig.h"

#include <cctype>
#include <cstdio>
#include <fstream>

#include "message/CPostProcess.h"
#include "tests/dialogue/HostCallbacks.h"
#include "tests/support/IniWriter.h"

namespace dialogue {

namespace {

constexpr size_t kStampLength = 18;  // "dd/mm hh:mm:ss.mmm"

// In the shape a '9' stands for one digit and other characters must match exactly. The trailing "
// - " is included, so a match guarantees at least 21 characters.
bool startsWithStamp(const std::string& s) {
    static const char kShape[] = "99/99 99:99:99.999 - ";
    if (s.size() < sizeof kShape - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
        if (kShape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != kShape[i])
            return false;
    }
    return true;
}

}  // namespace

std::string Frame(const std::string& type, const std::string& data) {
    char length[8];
    // The length counts the whole frame: 15 characters of "DLE" five times, 2 of type, 4 of
    // length, then the data. "FF1F003" has 7, giving "0028".
    snprintf(length, sizeof length, "%04zu", data.size() + 21);
    return "DLEDLEDLEDLEDLE" + type + length + data;
}

Rig::Rig(bool acknowledged, LineKind line, Waits w)
    : ack_(acknowledged), kind_(line), term(acknowledged) {
    ResetHost();
    testing_support::IniOptions ini;
    ini.device = term.path();
    ini.ack = ack_ ? 1 : 0;
    ini.ackTimeout = w.ack;
    ini.oprTimeout = w.opr;
    ini.trnsTimeout = w.trns;
    ini.endDayTimeout = w.endDay;
    ini.callbackTimeout = w.callback;
    ini.eTopUpTimeout = w.eTopUp;
    ws_.writeConfig(testing_support::IniText(ini));
    // Probed and Locked both get a probe on the terminal's path, but `open()` installs it for
    // Probed only.
    if (kind_ != LineKind::Configured) probe_ = std::make_unique<LineProbe>(term.path());
}

void Rig::withoutJournal() {
    // Appending keeps the settings the constructor wrote. The temporary stream closes at the end
    // of the statement, so the section is in the file before `open()` runs.
    std::ofstream(ws_.dir() + "/Config/ECREFTApi.ini", std::ios::app) << "[JOURNAL]\nEnabled = 0\n";
}

Rig::~Rig() {
    // Reached when a test leaves early, for instance on a failed ASSERT: the script is ended
    // before the API is deleted.
    if (started_) term.finish(2000);
    if (api_ != nullptr) VESKA_ECR_INTERFACE::delAPI(api_);
}

VESKA_ECR_INTERFACE::VESKAAPI& Rig::open(bool withCallbacks) {
    api_ = static_cast<VESKA_ECR_INTERFACE::VESKAAPI*>(VESKA_ECR_INTERFACE::newAPI(1));
    if (withCallbacks) RegisterHost(*api_);
    if (kind_ == LineKind::Probed) probe_->install();
    term.start();
    started_ = true;
    return *api_;
}

void Rig::setWaits(int responseMs, int ackMs) {
    // These are fields of a global object, so the values given to the constructor no longer apply
    // to later waits. The callback wait is twice the others: 800 gives 1600.
    g_postProcess->curTrnsTimeout = responseMs;
    g_postProcess->curOprTimeout = responseMs;
    g_postProcess->curEndDayTimeout = responseMs;
    g_postProcess->curETopUpTimeout = responseMs;
    g_postProcess->curCallbackTimeout = 2 * responseMs;
    g_postProcess->curAckTimeout = ackMs;
}

std::string Rig::finish(int timeoutMs) {
    started_ = false;
    return term.finish(timeoutMs);
}

bool Rig::endedWithPurge() const {
    std::string e = lineEvents();
    size_t lastWrite = e.rfind('W');
    // "PWP" is true and "PWW" false. Without any write the answer is false too, so a test
    // expecting false should also check that events were seen.
    return lastWrite != std::string::npos && e.find('P', lastWrite) != std::string::npos;
}

std::string Rig::header(int attempt) const {
    // Only the acknowledged dialogue numbers its attempts, "FF1" then "FF2"; the plain one ignores
    // the argument.
    return ack_ ? "FF" + std::to_string(attempt) : "FFF";
}

std::string Rig::ix(const std::string& fct, const std::string& dc, int attempt) const {
    return Frame("IX", header(attempt) + fct + dc);
}

std::string Rig::ak(const std::string& fct) const {
    return Frame("AK", "FF1" + fct);
}

std::string Rig::nk(const std::string& expected) const {
    return Frame("NK", "F01" + expected + "6666");
}

std::vector<std::string> Rig::traceEntries() const {
    std::vector<std::string> out;
    const std::string text = trace();
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find("\r\n", pos);
        std::string line =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Pieces without a stamp are dropped, so if an entry itself contains a line break, only
        // its first line is returned. The entry starts at 21: 18 of stamp and 3 of " - ".
        if (startsWithStamp(line)) out.push_back(line.substr(kStampLength + 3));
        if (end == std::string::npos) break;
        pos = end + 2;
    }
    return out;
}

bool Rig::traced(const std::string& entry) const {
    return countTraced(entry) > 0;
}

int Rig::countTraced(const std::string& entry) const {
    int n = 0;
    for (const auto& e : traceEntries()) n += e == entry;
    return n;
}

}  // namespace dialogue
