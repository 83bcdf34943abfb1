/*
 * Sets up a directory under the system's temporary one and points the process at it. The
 * constructor changes the current directory and XDG_RUNTIME_DIR, both of which belong to the whole
 * process, so two live objects in one process would share the later one's settings. configureLine
 * goes through IniText and writeConfig to Config/, and the trace methods work on the dated file in
 * Log/.
 */
#include "tests/support/Workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/IniWriter.h"
#include "tracing/CTracing.h"

namespace testing_support {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

Workspace::Workspace(bool withLog, bool withConfig) {
    char cwd[4096];
    // If getcwd fails, previous_ stays empty and the destructor skips the way back.
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    std::string templ = (std::filesystem::temp_directory_path() / "veska-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = templ;
    if (withLog) mkdir((dir_ + "/Log").c_str(), 0755);
    if (withConfig) mkdir((dir_ + "/Config").c_str(), 0755);
    if (chdir(dir_.c_str()) != 0) throw std::runtime_error("chdir");
    // The serial port's named mutexes live under XDG_RUNTIME_DIR: tests running in parallel
    // each get their own, or every receive of every test would wait for the others.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
}

Workspace::~Workspace() {
    // Leaves the directory before deleting it. remove_all then reports a failed removal through
    // ec, not by a throw from the destructor.
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void Workspace::writeConfig(const std::string& text) {
    WriteFile(dir_ + "/Config/ECREFTApi.ini", text);
}

void Workspace::configureLine(const std::string& device, int ack, int crc, int trcMode,
                              const std::string& extra) {
    IniOptions ini;
    ini.device = device;
    ini.ack = ack;
    ini.crc = crc;
    ini.trcMode = trcMode;
    // ackTimeout is not in this chain and keeps its default of 1 second.
    ini.oprTimeout = ini.trnsTimeout = ini.endDayTimeout = ini.callbackTimeout = ini.eTopUpTimeout =
        2;
    ini.extra = extra;
    writeConfig(IniText(ini));
}

std::string Workspace::tracePath() const {
    return dir_ + "/Log/" + CTracing::GetDate() + ".log";
}

std::string Workspace::traceText() const {
    return ReadFile(tracePath());
}

void Workspace::removeTrace() const {
    std::remove(tracePath().c_str());
}

}  // namespace testing_support
