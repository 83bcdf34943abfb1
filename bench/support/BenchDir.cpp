/*
 * Gives a benchmark a private working directory and takes it away again at the end. The
 * constructor creates the tree and moves the process into it; a configure call then writes the
 * whole ini file anew, so the last call decides the settings. clearLog and traceText work on what
 * has gathered in Log. The current directory and XDG_RUNTIME_DIR belong to the whole process, so
 * two objects alive at once would disturb each other.
 */
#include "bench/support/BenchDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace fs = std::filesystem;

BenchDir::BenchDir() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    // mkdtemp replaces the six X in this buffer, so dir_ takes its value only after the call.
    std::string templ = (fs::temp_directory_path() / "veska-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = templ;
    mkdir((dir_ + "/Log").c_str(), 0755);
    mkdir((dir_ + "/Config").c_str(), 0755);
    if (chdir(dir_.c_str()) != 0) throw std::runtime_error("chdir");
    // The serial port's lock files: a benchmark never waits for another process's locks.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
}

BenchDir::~BenchDir() {
    // Moves out before the tree is removed; previous_ is empty when getcwd failed, and then there
    // is nowhere to go back to.
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void BenchDir::configure(const std::string& device, bool ack, int trcMode, int oprTimeout,
                         int ackTimeout, bool journal) {
    std::ofstream ini(dir_ + "/Config/ECREFTApi.ini", std::ios::trunc);
    ini << "[TIMEOUTS]\nACKTIMEOUT = " << ackTimeout << "\nOPRTIMEOUT = " << oprTimeout
        << "\nTRNSTIMEOUT = " << oprTimeout << "\nENDDAYTIMEOUT = 2\nCALLBACKTIMEOUT = 2\n"
        << "ETOPUPTIMEOUT = 2\n"
        << "[NETWORK]\nSupport = RS232\n"
        << "[RS232]\nBAUDRATE = 115200\ndevicePort1 = COM1\n"
        << "[PARAM]\nTRCMODE = " << trcMode << "\nACK = " << (ack ? 1 : 0)
        << "\nCRC = 0\nCBCK = 0\n"
        << "[COMPORTS]\nCOM1 = " << device << "\n"
        << "[JOURNAL]\nEnabled = " << (journal ? 1 : 0) << "\n";
}

void BenchDir::configureTcp(int port, bool ack, int trcMode) {
    std::ofstream ini(dir_ + "/Config/ECREFTApi.ini", std::ios::trunc);
    ini << "[TIMEOUTS]\nACKTIMEOUT = 2\nOPRTIMEOUT = 2\nTRNSTIMEOUT = 2\nENDDAYTIMEOUT = 2\n"
        << "CALLBACKTIMEOUT = 2\nETOPUPTIMEOUT = 2\n"
        << "[NETWORK]\nSupport = TCP\nRole = client\nHost = 127.0.0.1\nPort = " << port
        << "\nConnectTimeout = 2\n"
        << "[PARAM]\nTRCMODE = " << trcMode << "\nACK = " << (ack ? 1 : 0)
        << "\nCRC = 0\nCBCK = 0\n"
        << "[JOURNAL]\nEnabled = 0\n";
}

void BenchDir::clearLog() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_ + "/Log", ec))
        fs::remove(entry.path(), ec);
}

std::string BenchDir::traceText() const {
    std::error_code ec;
    // Returns within the first pass: with several files it would give whichever one the directory
    // lists first.
    for (const auto& entry : fs::directory_iterator(dir_ + "/Log", ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    return "";
}

}  // namespace bench
