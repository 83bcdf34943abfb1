#include "tools/ecr/Doctor.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <iniparser.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "veska_api.h"

namespace {

struct Options {
    std::string dir = ".";
    int port = 1;
    bool probe = false;
};

// Prints the checks in the order a support call would go through them.
class Report {
public:
    void ok(const std::string& what) { std::cout << "[ok]   " << what << "\n"; }
    void info(const std::string& what) { std::cout << "       " << what << "\n"; }
    void fail(const std::string& what, const std::string& mend) {
        ++failures_;
        std::cout << "[FAIL] " << what << "\n";
        if (!mend.empty()) std::cout << "       how to mend: " << mend << "\n";
    }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

struct KeyInfo {
    const char* key;
    const char* fallback;
    const char* unit;
};

const KeyInfo kKeys[] = {
    {"TIMEOUTS:ACKTIMEOUT", "5", "s"},     {"TIMEOUTS:OPRTIMEOUT", "20", "s"},
    {"TIMEOUTS:TRNSTIMEOUT", "30", "s"},   {"TIMEOUTS:ENDDAYTIMEOUT", "120", "s"},
    {"TIMEOUTS:CALLBACKTIMEOUT", "5", "s"}, {"TIMEOUTS:ETOPUPTIMEOUT", "40", "s"},
    {"NETWORK:Support", "RS232", ""},      {"RS232:BAUDRATE", "19200", "bit/s"},
    {"RS232:devicePort", "/dev/ttyS0", ""}, {"RS232:devicePort1", "COM1", ""},
    {"RS232:devicePort2", "COM2", ""},     {"RS232:devicePort3", "COM3", ""},
    {"PARAM:TRCMODE", "1", ""},            {"PARAM:ACK", "0", ""},
    {"PARAM:CRC", "0", ""},                {"PARAM:CBCK", "0", ""},
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool knownKey(const std::string& key) {
    for (const auto& k : kKeys)
        if (lower(k.key) == key) return true;
    // [COMPORTS] maps COM names to devices.
    return key.rfind("comports:com", 0) == 0;
}

std::string iniMessages;

int collectIniMessage(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    iniMessages += buf;
    return n;
}

// Processes that have the device open, as "pid (name)".
std::vector<std::string> holders(const std::string& device) {
    std::vector<std::string> out;
    char real[PATH_MAX];
    if (realpath(device.c_str(), real) == nullptr) return out;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return out;
    const std::string self = std::to_string(getpid());
    while (dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])) || self == e->d_name) continue;
        std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (fds == nullptr) continue;
        bool found = false;
        while (dirent* f = readdir(fds)) {
            char target[PATH_MAX];
            ssize_t n = readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            if (std::strcmp(target, real) == 0) {
                found = true;
                break;
            }
        }
        closedir(fds);
        if (!found) continue;
        std::string name;
        FILE* comm = fopen((std::string("/proc/") + e->d_name + "/comm").c_str(), "r");
        if (comm != nullptr) {
            char buf[64] = {};
            if (fgets(buf, sizeof buf, comm) != nullptr) name = buf;
            fclose(comm);
            if (!name.empty() && name.back() == '\n') name.pop_back();
        }
        out.push_back(std::string(e->d_name) + " (" + name + ")");
    }
    closedir(proc);
    return out;
}

void checkDevice(Report& report, const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) {
        report.fail("device " + device + " does not exist",
                    "plug the terminal's adapter in, or map the COM name to the right device "
                    "in [COMPORTS] of the configuration (ls /dev/ttyUSB* /dev/ttyS* /dev/serial/by-id)");
        return;
    }
    if (!S_ISCHR(st.st_mode)) {
        report.fail(device + " is not a character device",
                    "map the COM name to a serial device in [COMPORTS]");
        return;
    }
    report.ok("device " + device + " is a character device");
    if (access(device.c_str(), R_OK | W_OK) != 0) {
        struct group* g = getgrgid(st.st_gid);
        std::string group = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
        report.fail("no read and write permission on " + device + " (owned by group " + group + ")",
                    "add the cash-register user to the group: sudo usermod -aG " + group +
                        " $USER, then log in again");
        return;
    }
    report.ok("read and write permission on " + device);
    int fd = open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool held = fd < 0 && errno == EBUSY;
    if (fd >= 0) {
        held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(fd);
    }
    if (held) {
        std::string who;
        for (const auto& h : holders(device)) who += (who.empty() ? "" : ", ") + h;
        report.fail(device + " is held by another process" + (who.empty() ? "" : ": " + who),
                    "close the other program (another till application, a terminal program, "
                    "ModemManager) and try again");
        return;
    }
    if (fd < 0) {
        report.fail(std::string("cannot open ") + device + ": " + std::strerror(errno), "");
        return;
    }
    report.ok(device + " is free");
}

void probe(Report& report, int port) {
    using Clock = std::chrono::steady_clock;
    VESKA_ECR_INTERFACE::API_Interface* api = VESKA_ECR_INTERFACE::newAPI(port);
    std::string result, response;
    auto start = Clock::now();
    api->EchoTest("", &result, &response);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    VESKA_ECR_INTERFACE::delAPI(api);
    const std::string code = result.size() >= 12 ? result.substr(8, 4) : result;
    if (code == "0000") {
        report.ok("echo test answered \"0000\" in " + std::to_string(ms) + " ms");
    } else if (code == "106B") {
        report.fail("echo test: no answer from the terminal (\"106B\") after " + std::to_string(ms) +
                        " ms",
                    "check the cable and that the terminal is on and in cash-register mode; check "
                    "BAUDRATE, ACK and CRC match the terminal's settings");
    } else {
        report.fail("echo test ended with \"" + code + "\" after " + std::to_string(ms) + " ms",
                    "read the day's trace file in Log/ (veska-trace) for the dialogue");
    }
}

int runDoctor(const Options& opt) {
    Report report;
    if (chdir(opt.dir.c_str()) != 0) {
        report.fail("cannot enter the working directory " + opt.dir, "give --dir the directory "
                                                                      "that holds Config/ and Log/");
        return 1;
    }
    char cwd[PATH_MAX] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
    report.info(std::string("working directory: ") + cwd);

    const std::string path = "Config/ECREFTApi.ini";
    if (access(path.c_str(), F_OK) != 0) {
        report.fail("configuration file " + path + " not found",
                    "create it (a commented sample is installed as "
                    "share/veska-api/examples/ECREFTApi.ini) in the application's working directory");
        return 1;
    }
    report.ok("configuration file " + path + " found");
    if (access(path.c_str(), R_OK) != 0) {
        report.fail(path + " is not readable", "chmod a+r " + path);
        return 1;
    }
    iniMessages.clear();
    iniparser_set_error_callback(collectIniMessage);
    dictionary* ini = iniparser_load(path.c_str());
    if (ini == nullptr) {
        report.fail(path + " cannot be parsed: " + iniMessages,
                    "every line must be [SECTION], KEY = VALUE, a comment (; or #) or empty");
        return 1;
    }
    report.ok(path + " parsed");
    for (const auto& k : kKeys) {
        const char* value = iniparser_getstring(ini, k.key, nullptr);
        std::string shown = value != nullptr ? value : k.fallback;
        report.info(std::string(k.key) + " = " + shown + (k.unit[0] ? std::string(" ") + k.unit : "") +
                    (value == nullptr ? "  (default)" : ""));
    }
    for (int s = 0; s < iniparser_getnsec(ini); ++s) {
        const char* sec = iniparser_getsecname(ini, s);
        int n = iniparser_getsecnkeys(ini, sec);
        std::vector<const char*> keys(static_cast<size_t>(n > 0 ? n : 1));
        if (n <= 0 || iniparser_getseckeys(ini, sec, keys.data()) == nullptr) continue;
        for (int i = 0; i < n; ++i)
            if (!knownKey(keys[static_cast<size_t>(i)]))
                report.fail(std::string("unknown key ") + keys[static_cast<size_t>(i)] + " (ignored)",
                            "check its spelling against docs/configuration.md");
    }

    const std::string support = iniparser_getstring(ini, "NETWORK:Support", "RS232");
    if (support != "RS232") {
        report.fail("connection mode \"" + support + "\" is not supported",
                    "set Support = RS232 in [NETWORK] (upper case)");
        iniparser_freedict(ini);
        return 1;
    }
    report.ok("connection mode RS232");

    std::string name;
    switch (opt.port) {
        case 0: name = iniparser_getstring(ini, "RS232:devicePort", "/dev/ttyS0"); break;
        case 1: name = iniparser_getstring(ini, "RS232:devicePort1", "COM1"); break;
        case 2: name = iniparser_getstring(ini, "RS232:devicePort2", "COM2"); break;
        case 3: name = iniparser_getstring(ini, "RS232:devicePort3", "COM3"); break;
        default: name = "RS232"; break;
    }
    std::string device;
    if (name.rfind("COM", 0) != 0 || name.size() >= 20) {
        report.fail("port " + std::to_string(opt.port) + " is named \"" + name +
                        "\", which is not a COM name",
                    "name the port COM1, COM2, ... in [RS232] and map it to a device in [COMPORTS]");
    } else {
        const std::string mapped = iniparser_getstring(ini, ("COMPORTS:" + name).c_str(), "");
        device = mapped.empty() ? "/dev/ttyS" + std::to_string(std::atoi(name.c_str() + 3) - 1) : mapped;
        report.ok("port " + std::to_string(opt.port) + " is " + name + " on " + device +
                  (mapped.empty() ? " (no [COMPORTS] entry)" : ""));
        checkDevice(report, device);
    }
    iniparser_freedict(ini);

    struct stat st {};
    if (stat("Log", &st) != 0 || !S_ISDIR(st.st_mode)) {
        report.fail("trace directory Log/ does not exist: nothing is traced",
                    std::string("mkdir ") + cwd + "/Log");
    } else if (access("Log", W_OK) != 0) {
        report.fail("trace directory Log/ is not writable: nothing is traced",
                    "give the cash-register user write permission on Log/");
    } else {
        report.ok("trace directory Log/ is writable");
    }

    if (opt.probe && !device.empty() && report.failures() == 0) probe(report, opt.port);
    if (report.failures() == 0) std::cout << "All is well.\n";
    return report.failures() == 0 ? 0 : 1;
}

}  // namespace

void AddDoctorCommand(CLI::App& app) {
    auto opt = std::make_shared<Options>();
    CLI::App* doctor = app.add_subcommand(
        "doctor", "Check the configuration, the line and the trace directory, and say how to mend");
    doctor->add_option("--dir", opt->dir, "Working directory holding Config/ and Log/");
    doctor->add_option("--port", opt->port, "Port number given to newAPI")->check(CLI::Range(0, 65535));
    doctor->add_flag("--probe", opt->probe, "Also run an echo test on the line");
    doctor->callback([opt] {
        int status = runDoctor(*opt);
        std::cout.flush();
        std::exit(status);
    });
}
