// The test workspace on Windows: a directory of its own under %TEMP%, made the current directory,
// and the lock directory of the library's named locks (LOCALAPPDATA), so that tests running at
// once do not share them, as XDG_RUNTIME_DIR does on Linux.
#include "tests/support/Workspace.h"

#include <direct.h>
#include <windows.h>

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
    previous_ = std::filesystem::current_path().string();
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0;; ++attempt) {
        const std::string name = "veska-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount64()) + "-" + std::to_string(attempt);
        if (_mkdir((temp / name).string().c_str()) == 0) {
            dir_ = (temp / name).string();
            break;
        }
        if (attempt > 100) throw std::runtime_error("no temporary directory");
    }
    if (withLog) _mkdir((dir_ + "/Log").c_str());
    if (withConfig) _mkdir((dir_ + "/Config").c_str());
    if (_chdir(dir_.c_str()) != 0) throw std::runtime_error("chdir");
    _putenv_s("LOCALAPPDATA", dir_.c_str());
}

// Windows removes an open file only once it is closed: the day's trace file is closed first.
Workspace::~Workspace() {
    if (!previous_.empty() && _chdir(previous_.c_str()) != 0) {
    }
    g_tracer->CloseLogFile();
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
