// veska-ecr doctor, the real program, on a workspace that is well but for one fault: each case
// shows that the doctor reports that fault alone, in plain words. Cases that need a user
// without root's rights run the doctor as nobody.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "tools/peer/Pty.h"
#include "tools/peer/TerminalPeer.h"
#include "tracing/CTracing.h"

namespace {

using testing_support::Workspace;
using testing_support::WriteFile;

// The same id as in setpriv's arguments below. It becomes the owner of the lock directory and of a
// case's trace file, so the account that runs the doctor must have this number. runuser goes by
// the name nobody instead, which fits only where that account's id is 65534.
constexpr uid_t kNobody = 65534;

using Outcome = testing_support::ProgramResult;

// Standard output and error together in out, as the user sees them.
Outcome RunProgram(const std::vector<std::string>& argv, int timeoutMs = 20000) {
    testing_support::ProgramOptions options;
    options.errors = testing_support::ErrorOutput::WithOutput;
    return testing_support::RunProgram(argv, timeoutMs, options);
}

// The command that runs a program as nobody, or empty (with the reason) when none works here.
std::vector<std::string> AsNobody(std::string* why) {
    // Only a privileged process may take another user's id, so without root no command below is
    // tried.
    if (geteuid() != 0) {
        *why = "the tests do not run as root, so they cannot become another user";
        return {};
    }
    // Each way is a prefix to put before a program's own arguments, in the order of trial.
    // --clear-groups drops the supplementary groups, through which root's process could otherwise
    // keep access to a file; the "--" ends runuser's own options, so that --version or --dir
    // reaches the program.
    const std::vector<std::vector<std::string>> ways = {
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
        {"/usr/sbin/runuser", "-u", "nobody", "--"},
        {"/sbin/runuser", "-u", "nobody", "--"},
    };
    // An executable helper is not enough: nobody must also be able to reach and run the program,
    // which fails if it lies under a directory closed to others. Each way is therefore tried with
    // --version, and the first that ends with status 0 is taken.
    for (const auto& way : ways) {
        if (access(way[0].c_str(), X_OK) != 0) continue;
        // A copy, since the trial's arguments must not end up in the prefix that is returned.
        std::vector<std::string> argv = way;
        argv.insert(argv.end(), {VESKA_ECR, "--version"});
        if (RunProgram(argv).status == 0) return way;
    }
    *why = "neither setpriv nor runuser can run " + std::string(VESKA_ECR) + " as nobody here";
    // The empty list is the sign of failure; TheOneFault skips the case on it and shows the
    // reason.
    return {};
}

// Replaces each occurrence, and goes on searching behind the text just put in. An edit may
// therefore contain what it replaces: "[COMPORTS]" can become "[COMPORTS]\nUSB0 = /dev/ttyUSB0"
// without an endless loop. The text searched for must not be empty, since an empty one is found
// again at each step and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The findings of a report: each [FAIL] or [warn] line with its "how to mend" line.
std::vector<std::string> Findings(const std::string& out) {
    // One entry per finding, in the report's order; the line's two leading spaces are kept, and
    // TheOneFault counts on them when it cuts out the mark.
    std::vector<std::string> found;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, so this asks whether the
        // line begins with the mark. A mark quoted further along a line is no finding.
        if (line.rfind("  [FAIL] ", 0) == 0 || line.rfind("  [warn] ", 0) == 0) {
            found.push_back(line);
        } else if (!found.empty() && line.rfind("         how to mend: ", 0) == 0) {
            // The mend goes to the latest finding, joined by a newline, so that a case can expect
            // text that runs from the finding into its mend, as UnknownKey does. A mend line
            // before the first finding is dropped.
            found.back() += "\n" + line;
        }
    }
    return found;
}

// Every port-1 wait one second, the line on a pty.
std::string WellConfig() {
    // The device stays the placeholder {pty}: the cases edit this text by lines such as "COM1 =
    // {pty}", and Expand puts the real path in afterwards.
    testing_support::IniOptions ini;
    ini.device = "{pty}";
    ini.trcMode = 1;
    ini.callbackTimeout = 2;
    return testing_support::IniText(ini);
}

// Each test starts from a workspace and a pty of its own with a configuration that has no fault,
// and then spoils what it is about. The members are public because the cases' prepare functions
// reach them through a DoctorTest&. Those functions also use relative paths such as
// Config/ECREFTApi.ini, so the workspace has to be the current directory.
class DoctorTest : public ::testing::Test {
  public:
    // The pty is checked first, because its path is written into the configuration.
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        ws.writeConfig(Expand(WellConfig()));
    }
    // Closing the descriptor gives up the lock that HoldLine took; a test that held nothing still
    // has -1 here.
    void TearDown() override {
        if (held >= 0) close(held);
    }

    // Fills the placeholders in configurations and in expected findings alike, so both name the
    // same paths. The group is looked up at each call from the line's present owner group, and is
    // "?" if the line cannot be read or its group has no name. {pid} is the test's own process,
    // the one that holds the line in HoldLine.
    std::string Expand(std::string text) const {
        struct stat st {};
        const struct group* g =
            stat(pty.slavePath().c_str(), &st) == 0 ? getgrgid(st.st_gid) : nullptr;
        text = Replaced(text, "{ptygroup}", g != nullptr ? g->gr_name : "?");
        text = Replaced(text, "{pty}", pty.slavePath());
        text = Replaced(text, "{dir}", ws.dir());
        return Replaced(text, "{pid}", std::to_string(getpid()));
    }

    // Lets nobody into the workspace, its Log/ and the line, with a lock directory of its own.
    void OpenToNobody() {
        // Others may enter the workspace and read there but not write; only Log/ and the line are
        // opened for writing. A case's prepare runs after this and takes one of these rights back.
        chmod(ws.dir().c_str(), 0755);
        chmod((ws.dir() + "/Log").c_str(), 0777);
        chmod(pty.slavePath().c_str(), 0666);
        const std::string run = ws.dir() + "/run";
        // The directory is made by root and then given to nobody, closed to everyone else. The
        // chown needs root's rights, which a case run as nobody has had confirmed by AsNobody.
        mkdir(run.c_str(), 0700);
        ASSERT_EQ(chown(run.c_str(), kNobody, kNobody), 0);
        // Set in this process, so that the doctor started from it gets the value with its
        // environment.
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    }

    // This process holds the line as the library does (a lock), or as other programs do
    // (exclusive mode).
    void HoldLine(bool withLock) {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal. O_CLOEXEC keeps
        // the descriptor out of the doctor's process: a lock taken with flock belongs to the open
        // file, so a doctor that inherited it would be a holder too.
        held = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (withLock) {
            // LOCK_NB makes a line that is already locked fail the test at once rather than block
            // it.
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        } else {
            // In exclusive mode further opens of the terminal fail, except for a privileged
            // process. When the tests run as root, the doctor therefore cannot count on a failed
            // open to notice the holder, yet the same finding is expected.
            ASSERT_EQ(ioctl(held, TIOCEXCL), 0);
        }
    }

    // Runs the doctor on the workspace, with the words of as in front of the program's path: the
    // prefix from AsNobody, or another launcher such as prlimit. args come last, behind --dir, so
    // this cannot test options placed before the command.
    Outcome Doctor(const std::vector<std::string>& args, const std::vector<std::string>& as = {}) {
        std::vector<std::string> argv = as;
        argv.insert(argv.end(), {VESKA_ECR, "doctor", "--dir", ws.dir()});
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }

    Workspace ws;
    peer::Pty pty;
    // -1 while no descriptor is held; TearDown closes anything else.
    int held = -1;
};

// ---- One fault each.

struct Case {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters
    // and digits. The rows are filled by position, so the order of these fields matters; the last
    // three have defaults, and a row that sets the number of findings must write out asNobody and
    // args before it.
    const char* name;
    const char* mark;                                        // "[FAIL]" or "[warn]"
    // Applied in turn to the text of WellConfig while it still holds its placeholders. Each first
    // string must occur in it, and is replaced wherever it occurs: COM1 to COM40 changes both the
    // port's name and its line in [COMPORTS].
    std::vector<std::pair<std::string, std::string>> edits;  // to the well configuration
    // Called once the configuration is written, and after OpenToNobody where that applies; nullptr
    // when the edits are enough.
    std::function<void(DoctorTest&)> prepare;                // more faults of the workspace
    const char* finding;  // in the finding; {pid}: this process, {dir}, {pty}, {ptygroup}
    // For faults of permission, which root would not meet because the mode bits do not stop it.
    // Such a case is skipped where no way to become nobody works.
    bool asNobody = false;
    std::vector<std::string> args = {};
    // How many findings the whole report must have. It is 2 where one value goes wrong twice: an
    // empty BAUDRATE is reported as empty, and again because the 0 read from it is not a listed
    // rate.
    int findings = 1;
};

// Lets the test framework show a case by its name in its messages instead of dumping the bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

// DoctorTest already brings the framework's Test class, so only the parameter interface is added;
// a parameterised fixture built on another one must not derive from Test twice.
class DoctorFinds : public DoctorTest, public ::testing::WithParamInterface<Case> {};

// std::remove takes a file or an empty directory. That is why NoConfigDirectory removes the file
// before Config, and why Log can be removed only while nothing is in it. The result is not looked
// at.
void Remove(const std::string& path) {
    std::remove(path.c_str());
}

// clang-format off
const Case kCases[] = {
    // The configuration file.
    {"NoConfigFile", "[FAIL]", {}, [](DoctorTest&) { Remove("Config/ECREFTApi.ini"); },
     "there is no ECREFTApi.ini in {dir}/Config"},
    {"NoConfigDirectory", "[FAIL]", {},
     [](DoctorTest&) { Remove("Config/ECREFTApi.ini"); Remove("Config"); },
     "there is no Config/ directory in {dir}"},
    {"ConfigNamedInAnotherCase", "[FAIL]", {},
     [](DoctorTest&) { rename("Config/ECREFTApi.ini", "Config/ecreftapi.ini"); },
     "rename Config/ecreftapi.ini to Config/ECREFTApi.ini: names are case-sensitive"},
    {"ConfigIsADirectory", "[FAIL]", {},
     [](DoctorTest&) { Remove("Config/ECREFTApi.ini"); mkdir("Config/ECREFTApi.ini", 0755); },
     "Config/ECREFTApi.ini is a directory, not a file"},
    {"ConfigUnreadable", "[FAIL]", {}, [](DoctorTest&) { chmod("Config/ECREFTApi.ini", 0600); },
     "you (user nobody) may not read Config/ECREFTApi.ini (owner root", true},
    {"ConfigNotIni", "[FAIL]", {{"[NETWORK]\n", "[NETWORK]\nthis line is no setting\n"}}, nullptr,
     "cannot be parsed: line 9 is not INI syntax: \"this line is no setting\""},
    {"UnknownKey", "[warn]", {{"ACKTIMEOUT = 1", "ACKTIMOUT = 1"}}, nullptr,
     "unknown key \"acktimout\" in [TIMEOUTS]: the library ignores it\n"
     "         how to mend: did you mean ACKTIMEOUT in [TIMEOUTS]?"},
    {"KeyInAnotherSection", "[warn]", {{"BAUDRATE = 115200", "BAUDRATE = 115200\nTRCMODE = 255"}},
     nullptr, "TRCMODE belongs in [PARAM]"},
    {"KeyBeforeAnySection", "[warn]", {{"[TIMEOUTS]", "ACK = 1\n[TIMEOUTS]"}}, nullptr,
     "key \"ack\" comes before any section: the library ignores it"},
    {"UnknownSection", "[warn]", {{"[COMPORTS]", "[SERIAL]\nBAUDRATE = 9600\n[COMPORTS]"}},
     nullptr, "unknown section [serial]: the library reads nothing from it"},
    {"ComportsKeyNotAComName", "[warn]", {{"[COMPORTS]", "[COMPORTS]\nUSB0 = /dev/ttyUSB0"}},
     nullptr, "[COMPORTS] usb0 is not a COM name"},

    // Values the library reads otherwise than they are written.
    {"TraceModeZero", "[warn]", {{"TRCMODE = 1", "TRCMODE = 0"}}, nullptr,
     "PARAM:TRCMODE = 0: a trace mode of 0 or below is taken as 1"},
    {"TraceModeOfNoLevel", "[warn]", {{"TRCMODE = 1", "TRCMODE = 256"}}, nullptr,
     "shares no bit with any trace level (1 to 255): nothing is traced"},
    {"TraceModeOver16Bits", "[warn]", {{"TRCMODE = 1", "TRCMODE = 65537"}}, nullptr,
     "only its low 16 bits count, and the library reads 1"},
    {"BaudRateNotListed", "[warn]", {{"BAUDRATE = 115200", "BAUDRATE = 14400"}}, nullptr,
     "RS232:BAUDRATE = 14400 is not a rate the library knows: it runs the line at 19200 bit/s"},
    {"AckTimeoutZero", "[warn]", {{"ACKTIMEOUT = 1", "ACKTIMEOUT = 0"}}, nullptr,
     "waits for each acknowledgement (ACK = 1) only one read of 120 ms"},
    {"ResponseTimeoutNegative", "[warn]", {{"OPRTIMEOUT = 1", "OPRTIMEOUT = -1"}}, nullptr,
     "end with 106B unless the terminal answers at once"},
    {"TimeoutTooLong", "[warn]", {{"ETOPUPTIMEOUT = 1", "ETOPUPTIMEOUT = 3000000"}}, nullptr,
     "too long for the library's millisecond count, which wraps to -1294967296 ms"},
    {"OctalNumber", "[warn]", {{"TRNSTIMEOUT = 1", "TRNSTIMEOUT = 010"}}, nullptr,
     "an octal number to the library, which reads 8"},
    {"HexadecimalNumber", "[warn]", {{"TRCMODE = 1", "TRCMODE = 0x11"}}, nullptr,
     "a hexadecimal number to the library, which reads 17"},
    {"TextAfterTheNumber", "[warn]", {{"TRNSTIMEOUT = 1", "TRNSTIMEOUT = 2s"}}, nullptr,
     "the library reads 2 and ignores \"s\""},
    {"NotANumber", "[warn]", {{"ACK = 0", "ACK = yes"}}, nullptr,
     "PARAM:ACK = \"yes\": not a number: the library reads 0"},
    // Read as 0: the rate is not listed either.
    {"EmptyValue", "[warn]", {{"BAUDRATE = 115200", "BAUDRATE ="}}, nullptr,
     "empty: the library reads 0, not the default 19200", false, {}, 2},
    // 99999999999 seconds, cut to an int, are still too many milliseconds.
    {"NumberOutOfRange", "[warn]", {{"OPRTIMEOUT = 1", "OPRTIMEOUT = 99999999999"}}, nullptr,
     "out of range: the library reads 1215752191", false, {}, 2},

    // The connection mode.
    {"ConnectionModeInLowerCase", "[FAIL]", {{"Support = RS232", "Support = rs232"}}, nullptr,
     "connection mode \"rs232\" is not written RS232 (the library compares case-sensitively)"},
    {"ConnectionModeUnknown", "[FAIL]", {{"Support = RS232", "Support = TCPIP"}}, nullptr,
     "connection mode \"TCPIP\" is not supported: the modes are RS232 and TCP"},
    {"ConnectionModeTooLong", "[FAIL]", {{"Support = RS232", "Support = RS232RS232RS232RS232"}},
     nullptr, "NETWORK:Support is 20 characters long; the library takes at most 19"},

    // The COM name.
    {"PortNameIsADevice", "[FAIL]", {{"devicePort1 = COM1", "devicePort1 = /dev/ttyUSB0"}}, nullptr,
     "port 1 is named \"/dev/ttyUSB0\" (RS232:devicePort1), which does not begin with COM: the "
     "library opens nothing (\"Port inconnu.\")\n"
     "         how to mend: write devicePort1 = COM1 and, in [COMPORTS], COM1 = /dev/ttyUSB0"},
    {"PortNameInLowerCase", "[FAIL]", {{"devicePort1 = COM1", "devicePort1 = com1"}}, nullptr,
     "how to mend: write COM in capitals"},
    {"PortNameTooLong", "[FAIL]", {{"devicePort1 = COM1", "devicePort1 = COM12345678901234567"}},
     nullptr, "is 20 characters long; the library takes at most 19 and opens nothing"},
    {"PortNumberWithoutKey", "[FAIL]", {}, nullptr,
     "port number 4 has no devicePort key (only 0 to 3 have one)", false, {"--port", "4"}},
    {"ComNumberOutOfRange", "[warn]", {{"COM1", "COM40"}}, nullptr,
     "COM40 is not COM1 to COM32: the library prints \"illegal comport number\""},

    // The device.
    {"DeviceMissing", "[FAIL]", {{"COM1 = {pty}", "COM1 = {dir}/ttyUSB9"}}, nullptr,
     "{dir}/ttyUSB9 does not exist"},
    {"DeviceLinkDangling", "[FAIL]", {{"COM1 = {pty}", "COM1 = {dir}/by-id"}},
     [](DoctorTest& t) { symlink((t.ws.dir() + "/gone").c_str(), "by-id"); },
     "{dir}/by-id is a link to {dir}/gone, which does not exist: the adapter is unplugged"},
    {"DeviceIsARegularFile", "[FAIL]", {{"COM1 = {pty}", "COM1 = {dir}/tty.txt"}},
     [](DoctorTest&) { WriteFile("tty.txt", "not a line"); },
     "{dir}/tty.txt is a regular file, not a character device"},
    {"DeviceIsNotASerialLine", "[FAIL]", {{"COM1 = {pty}", "COM1 = /dev/null"}}, nullptr,
     "/dev/null is not a serial line"},
    {"DeviceNotPermitted", "[FAIL]", {},
     [](DoctorTest& t) { chmod(t.pty.slavePath().c_str(), 0600); },
     "you (user nobody) may not read and write {pty}\n"
     "         how to mend: group {ptygroup} may not read and write it either (mode 0600)", true},
    {"DeviceLockedByAnotherProcess", "[FAIL]", {}, [](DoctorTest& t) { t.HoldLine(true); },
     "{pty} is held by process {pid} (test_doctor)"},
    {"DeviceExclusiveToAnotherProcess", "[FAIL]", {}, [](DoctorTest& t) { t.HoldLine(false); },
     "{pty} is held by process {pid} (test_doctor)"},

    // Where the library writes.
    {"NoLogDirectory", "[FAIL]", {}, [](DoctorTest&) { Remove("Log"); },
     "there is no Log/ directory in {dir}: the library never makes it"},
    {"LogIsAFile", "[FAIL]", {}, [](DoctorTest&) { Remove("Log"); WriteFile("Log", ""); },
     "{dir}/Log is a regular file, not a directory"},
    {"LogNotWritable", "[FAIL]", {}, [](DoctorTest&) { chmod("Log", 0755); },
     "you (user nobody) may not write in Log/ (owner root", true},
    {"TodaysTraceNotWritable", "[FAIL]", {},
     [](DoctorTest&) {
         // The date comes from the tracing class itself, so the case does not repeat how a day
         // file's name is written.
         const std::string day = "Log/" + CTracing::GetDate() + ".log";
         WriteFile(day, "entries\n");
         // The file is given to nobody but without the right to write. The owner is then the
         // doctor's own user, and the missing right is the one thing left to report; compare
         // TodaysTraceOfAnotherUser, where the owner is the fault.
         chmod(day.c_str(), 0440);
         chown(day.c_str(), kNobody, kNobody);
     },
     "may not write today's trace file Log/", true},
    // Day files planted by someone else, which the library refuses.
    {"TodaysTraceIsALink", "[FAIL]", {},
     [](DoctorTest& t) {
         // The link's target exists and is an ordinary file, so the link itself is the fault and
         // not a dangling target. The target is given as a full path because the finding quotes it
         // with {dir}.
         WriteFile("script.sh", "#!/bin/sh\n");
         symlink((t.ws.dir() + "/script.sh").c_str(), ("Log/" + CTracing::GetDate() + ".log").c_str());
     },
     ".log is a symbolic link to {dir}/script.sh: the library refuses it"},
    {"TodaysTraceIsAFifo", "[FAIL]", {},
     [](DoctorTest&) { mkfifo(("Log/" + CTracing::GetDate() + ".log").c_str(), 0600); },
     ".log is a named pipe, not a file: the library refuses it"},
    {"TodaysTraceIsADirectory", "[FAIL]", {},
     [](DoctorTest&) { mkdir(("Log/" + CTracing::GetDate() + ".log").c_str(), 0700); },
     ".log is a directory, not a file: the library refuses it"},
    {"TodaysTraceOfAnotherUser", "[FAIL]", {},
     [](DoctorTest&) {
         // The file stays root's, since nothing hands it to nobody. Mode 0660 gives other users no
         // rights, which keeps the warning of TodaysTraceReadableByAll out of the report.
         const std::string day = "Log/" + CTracing::GetDate() + ".log";
         WriteFile(day, "entries\n");
         chmod(day.c_str(), 0660);
     },
     ".log belongs to user root, not to you (user nobody): the library refuses it", true},
    // The journal's failure, as the library traces it with and without the prefixes.
    {"JournalFailedToday", "[warn]", {},
     [](DoctorTest&) {
         // Mode 0600 again keeps the warning about readable files away, so the journal's failure
         // is the single finding.
         const std::string day = "Log/" + CTracing::GetDate() + ".log";
         // The entry starts with its line break and has none after it, so the last line of the
         // file must be found without a line end. The next case has the closing CR LF, and no CR
         // may slip into the text quoted there.
         WriteFile(day, "\r\n18/12 10:00:00.000 - Journal indisponible : /j.db - cannot write: full");
         chmod(day.c_str(), 0600);
     },
     "the till could not use its journal today: 18/12 10:00:00.000 - Journal indisponible : "
     "/j.db - cannot write: full"},
    {"JournalFailedTodayWithPrefix", "[warn]", {},
     [](DoctorTest&) {
         const std::string day = "Log/" + CTracing::GetDate() + ".log";
         // Here the class prefix stands between the time and the message, so the message cannot be
         // looked for at a fixed place behind the dash.
         WriteFile(day, "\r\n18/12 10:00:00.000 - CJournal::Journal indisponible : /j.db - full\r\n");
         chmod(day.c_str(), 0600);
     },
     "the till could not use its journal today: 18/12 10:00:00.000 - CJournal::Journal "
     "indisponible : /j.db - full"},
    {"TodaysTraceReadableByAll", "[warn]", {},
     [](DoctorTest&) {
         const std::string day = "Log/" + CTracing::GetDate() + ".log";
         WriteFile(day, "entries\n");
         // The read bit for others is what the warning is about; 0600 in the cases above leaves it
         // off.
         chmod(day.c_str(), 0644);
     },
     ".log may be read by every user of this machine"},

    // Bytes that are no text in the configuration, named where they stand.
    {"ConfigWithANulByte", "[FAIL]", {},
     [](DoctorTest&) {
         // Works on the file as SetUp and the test have written it, with the placeholders already
         // filled.
         std::string text = testing_support::ReadFile("Config/ECREFTApi.ini");
         // "ACK = 0" is 7 characters long, so the byte goes in right behind the digit, at column 8
         // as the finding says. The form with a count is needed: a string literal holding only a
         // NUL would count as empty and insert nothing.
         text.insert(text.find("ACK = 0") + 7, 1, '\0');
         WriteFile("Config/ECREFTApi.ini", text);
     },
     "cannot be parsed: line 15, column 8 holds a NUL byte"},
    {"ConfigEndingInControlZ", "[FAIL]", {{"COM1 = {pty}\n", "COM1 = {pty}\n\x1a"}}, nullptr,
     "line 20, column 1 holds the control byte 0x1A; what the library reads there is not what "
     "an editor shows"},
    {"LockDirectoryShared", "[warn]", {},
     [](DoctorTest& t) { mkdir((t.ws.dir() + "/veska").c_str(), 0755); },
     "{dir}/veska is not a directory of yours alone"},
};
// clang-format on

TEST_P(DoctorFinds, TheOneFault) {
    // The steps depend on their order: edit the text, fill the placeholders, write the file, open
    // the workspace to nobody, then let prepare do its damage. Each later step may undo part of an
    // earlier one, and that is how a case gets its fault.
    const Case& c = GetParam();
    std::string config = WellConfig();
    for (const auto& [from, to] : c.edits) {
        // An edit that matches nothing would leave the configuration well, and the case would fail
        // later with a puzzling report. This stops it here and names the text that was not found.
        ASSERT_NE(config.find(from), std::string::npos) << from;
        config = Replaced(config, from, to);
    }
    // Filled only now, because the edits both look for and bring in placeholders, for example
    // "COM1 = {pty}" turned into "COM1 = {dir}/ttyUSB9".
    ws.writeConfig(Expand(config));
    std::vector<std::string> as;
    if (c.asNobody) {
        std::string why;
        as = AsNobody(&why);
        // Skips before any rights are changed. The skip also leaves the test body, so OpenToNobody
        // runs only where nobody can be used.
        if (as.empty()) GTEST_SKIP() << "cannot run the doctor as nobody: " << why;
        OpenToNobody();
    }
    // After writeConfig and OpenToNobody, or they would mend what it breaks: LogNotWritable sets
    // Log to 0755, which OpenToNobody has just set to 0777.
    if (c.prepare) c.prepare(*this);

    Outcome r = Doctor(c.args, as);
    // A warning alone gives status 1 too, not just a failure.
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> found = Findings(r.out);
    // The count is what shows that nothing else is reported; a second, unexpected finding fails
    // the case even if the right one is there.
    ASSERT_EQ(found.size(), static_cast<size_t>(c.findings)) << r.out;
    // With two findings it is enough that one holds the expected text, and the mark is checked on
    // that one.
    bool seen = false;
    for (const auto& f : found)
        if (f.find(Expand(c.finding)) != std::string::npos) {
            seen = true;
            // Behind the two leading spaces stands the mark, six characters for both "[FAIL]" and
            // "[warn]".
            EXPECT_EQ(f.substr(2, 6), c.mark) << f;
        }
    EXPECT_TRUE(seen) << "expected: " << Expand(c.finding) << "\nin:\n" << r.out;
    EXPECT_NE(r.out.find("how to mend: "), std::string::npos) << r.out;
}

// Makes one test per row, with the row's name at the end, as in
// Doctor/DoctorFinds.TheOneFault/NoConfigFile, so that a single case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Doctor, DoctorFinds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             return std::string(test.param.name);
                         });

// ---- All well, and the echo test.

// A configuration saved by a Windows editor is well: the doctor says what it sees.
TEST_F(DoctorTest, AConfigurationFromWindowsIsWell) {
    // The three bytes are the UTF-8 byte-order mark, and each line end becomes CR LF.
    std::string text = "\xEF\xBB\xBF" + Replaced(Expand(WellConfig()), "\n", "\r\n");
    ws.writeConfig(text);
    Outcome r = Doctor({});
    EXPECT_EQ(r.status, 0) << r.out;
    // Compared with an empty list rather than asked whether it is empty, so that a failure prints
    // the findings themselves.
    EXPECT_EQ(Findings(r.out), std::vector<std::string>{}) << r.out;
    EXPECT_NE(r.out.find("starts with a UTF-8 byte-order mark (a Windows editor's): the library "
                         "skips it"),
              std::string::npos)
        << r.out;
}

// A full file system takes the entries silently; a test write shows it. Here the file size
// limit of the doctor's process stands for it.
TEST_F(DoctorTest, AFailedTestWriteInLogIsAFinding) {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit here";
    // prlimit starts the doctor with a limit of 1024 bytes on the size of any file it writes. A
    // write beyond it fails with "File too large", and the system also sends a signal that ends a
    // process by default, so the finding can be printed only if the doctor outlives that.
    Outcome r = Doctor({}, {"/usr/bin/prlimit", "--fsize=1024"});
    EXPECT_EQ(r.status, 1) << r.out;
    const auto found = Findings(r.out);
    ASSERT_EQ(found.size(), 1u) << r.out;
    EXPECT_NE(found[0].find("[FAIL] a test write in Log/ failed: File too large"),
              std::string::npos)
        << found[0];
    EXPECT_NE(found[0].find("how to mend: free space on the file system of"), std::string::npos);
}

// The journal's values are whole ints to the library: only the switches and the trace mode are
// cut to 16 bits.
TEST_F(DoctorTest, JournalValuesAreNotCutTo16Bits) {
    testing_support::IniOptions ini;
    ini.device = pty.slavePath();
    ini.trcMode = 1;
    ini.callbackTimeout = 2;
    // Both values would change if cut to 16 bits: 65536 would become 0, which switches the journal
    // off, and 40000 would become -25536.
    ini.extra = "[JOURNAL]\nEnabled = 65536\nKeepDays = 40000\n";
    ws.writeConfig(testing_support::IniText(ini));
    Outcome r = Doctor({});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Findings(r.out).empty()) << r.out;
    EXPECT_NE(r.out.find("JOURNAL:KeepDays          = 40000"), std::string::npos) << r.out;
}

// The ground for the cases above: with no edit there is no finding, so what they report comes from
// their own change.
TEST_F(DoctorTest, AllWellExitsZero) {
    Outcome r = Doctor({});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Findings(r.out).empty()) << r.out;
    EXPECT_NE(r.out.find("[COMPORTS] maps it to " + pty.slavePath()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("All is well."), std::string::npos) << r.out;
}

// The terminal at the other end: the simulator when it is built, else a scripted peer.
class AnsweringTerminal {
  public:
    // The simulator's switches (--ack, --crc): a terminal set up otherwise than the register.
    explicit AnsweringTerminal(std::vector<std::string> switches = {}) {
#ifdef VESKA_TPE_SIM
        // The switches go behind the fixed arguments. Without any, the terminal talks the plain
        // dialogue with no CRC trailer, which is also what WellConfig sets.
        std::vector<std::string> args = {VESKA_TPE_SIM, "--pty", "--quiet"};
        args.insert(args.end(), switches.begin(), switches.end());
        testing_support::ProgramOptions options;
        options.errors = testing_support::ErrorOutput::Discarded;
        sim_ = std::make_unique<testing_support::Program>(args, options);
        // The path comes once the terminal is ready; a loaded machine may take a moment.
        path_ = sim_->readLine(10000);
#else
        (void)switches;
        // The script must be in place before the peer starts: it answers the echo test, F00F, with
        // result 0000, the code that the timing test looks for in the report. The switches have no
        // effect here, which is why DoctorProbe needs the simulator.
        peer_.serve("F00F", {}, peer::TerminalPeer::result("0000"));
        peer_.start();
        path_ = peer_.path();
#endif
    }
    ~AnsweringTerminal() {
#ifdef VESKA_TPE_SIM
        sim_.reset();
#else
        peer_.finish(2000);
#endif
    }
    // The tests check that this is not empty before they write it as the device, so that a
    // terminal that did not come up is not mistaken for a fault of the doctor.
    const std::string& path() const {
        return path_;
    }

  private:
    std::string path_;
#ifdef VESKA_TPE_SIM
    std::unique_ptr<testing_support::Program> sim_;
#else
    peer::TerminalPeer peer_;
#endif
};

TEST_F(DoctorTest, ProbeTimesTheTerminalsAnswer) {
    // Must stay in scope until the doctor has finished, as the other end of the line goes with it.
    AnsweringTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    // The fixture's own pty has nobody answering on it, so its path is exchanged for the
    // terminal's in the filled-in configuration.
    ws.writeConfig(Replaced(Expand(WellConfig()), pty.slavePath(), terminal.path()));
    Outcome r = Doctor({"--probe"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Findings(r.out).empty()) << r.out;
    // The time differs from run to run, so any whole number of milliseconds will do; the result
    // code must be 0000.
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex("\\[ok\\]   the terminal answered the echo test in "
                                            "[0-9]+ ms \\(0000\\)")))
        << r.out;
    EXPECT_NE(r.out.find("All is well."), std::string::npos) << r.out;
}

// The register is configured one way, the terminal is set up in each of the four: the probe
// names the setting the terminal answers in, with the lines to write, although the library's
// own echo test may pass in the wrong dialogue (a stray acknowledgement is ignored, an answer
// taken in place of one).
struct TerminalSetting {
    const char* name;
    // Written to the configuration as they are; the terminal's own setting comes from the
    // switches.
    int ack, crc;                       // the register's configuration
    std::vector<std::string> switches;  // the simulator's
    const char* answers;                // "" when the configured setting is the terminal's
    // Names only the settings that differ. A register with ACK = 1 and CRC = 1 against a terminal
    // started with --crc has its CRC right, so the mend is "ACK = 0" alone.
    const char* mend;
};

// The test framework calls this to show the parameter, and prints the name instead of the struct's
// bytes.
void PrintTo(const TerminalSetting& t, std::ostream* os) {
    *os << t.name;
}

class DoctorProbe : public DoctorTest, public testing::WithParamInterface<TerminalSetting> {};

TEST_P(DoctorProbe, NamesTheSettingTheTerminalAnswersIn) {
#ifndef VESKA_TPE_SIM
    // The scripted peer cannot take the switches. The skip leaves the test body here, though the
    // rest is still compiled.
    GTEST_SKIP() << "needs the simulator";
#endif
    const TerminalSetting& t = GetParam();
    AnsweringTerminal terminal(t.switches);
    ASSERT_FALSE(terminal.path().empty());
    testing_support::IniOptions ini;
    ini.device = terminal.path();
    ini.trcMode = 1;
    ini.callbackTimeout = 2;
    ini.ack = t.ack;
    ini.crc = t.crc;
    // Kept to the end of the test, where the file is compared with it byte for byte.
    const std::string written = testing_support::IniText(ini);
    ws.writeConfig(written);
    const std::string configured =
        std::string("ACK = ") + std::to_string(t.ack) + ", CRC = " + std::to_string(t.crc);
    Outcome r = Doctor({"--probe"});
    EXPECT_NE(r.out.find("an echo test (F00F) on port 1, in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(" + configured + "): waiting up to 1 s for the answer"),
              std::string::npos)
        << r.out;
    std::vector<std::string> found = Findings(r.out);
    // An empty text stands for a terminal that matches the register: status 0, no finding, and the
    // setting confirmed as configured.
    if (*t.answers == '\0') {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(found.empty()) << r.out;
        EXPECT_NE(r.out.find(", as configured (" + configured + ")"), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.status, 1) << r.out;
        ASSERT_EQ(found.size(), 1u) << r.out;
        EXPECT_NE(
            found[0].find(std::string("[FAIL] the terminal answers in ") + t.answers + ", not in "),
            std::string::npos)
            << found[0];
        EXPECT_NE(found[0].find(" as configured (" + configured + ")"), std::string::npos)
            << found[0];
        EXPECT_NE(found[0].find("how to mend: in the [PARAM] section of " + ws.dir() +
                                "/Config/ECREFTApi.ini, write " + t.mend + " (or set the terminal"),
                  std::string::npos)
            << found[0];
    }
    // The doctor only reads the till's configuration.
    EXPECT_EQ(testing_support::ReadFile(ws.dir() + "/Config/ECREFTApi.ini"), written);
}

// Two registers, one with both settings off and one with both on, each meet the four terminals.
// That makes eight cases: in two the settings agree, and in the other six one or both of them must
// be mended.
INSTANTIATE_TEST_SUITE_P(
    Settings, DoctorProbe,
    testing::Values(
        TerminalSetting{"plain", 0, 0, {}, "", ""},
        TerminalSetting{"crc",
                        0,
                        0,
                        {"--crc"},
                        "the plain dialogue with the CRC trailer (ACK = 0, CRC = 1)",
                        "CRC = 1"},
        TerminalSetting{"acknowledged",
                        0,
                        0,
                        {"--ack"},
                        "the acknowledged dialogue without the CRC trailer (ACK = 1, CRC = 0)",
                        "ACK = 1"},
        TerminalSetting{"acknowledged_crc",
                        0,
                        0,
                        {"--ack", "--crc"},
                        "the acknowledged dialogue with the CRC trailer (ACK = 1, CRC = 1)",
                        "ACK = 1 and CRC = 1"},
        // A register configured for both, against each terminal.
        TerminalSetting{"both_configured_plain",
                        1,
                        1,
                        {},
                        "the plain dialogue without the CRC trailer (ACK = 0, CRC = 0)",
                        "ACK = 0 and CRC = 0"},
        TerminalSetting{"both_configured_crc",
                        1,
                        1,
                        {"--crc"},
                        "the plain dialogue with the CRC trailer (ACK = 0, CRC = 1)",
                        "ACK = 0"},
        TerminalSetting{"both_configured_acknowledged",
                        1,
                        1,
                        {"--ack"},
                        "the acknowledged dialogue without the CRC trailer (ACK = 1, CRC = 0)",
                        "CRC = 0"},
        TerminalSetting{"both_configured_both", 1, 1, {"--ack", "--crc"}, "", ""}),
    [](const testing::TestParamInfo<TerminalSetting>& i) { return std::string(i.param.name); });

// The configuration is left at the fixture's own pty, which can be opened as a line but where
// nothing answers. This is a line without a fault and a terminal that is silent, unlike the next
// test.
TEST_F(DoctorTest, ProbeOfASilentTerminal) {
    Outcome r = Doctor({"--probe"});
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> found = Findings(r.out);
    ASSERT_EQ(found.size(), 1u) << r.out;
    EXPECT_TRUE(std::regex_search(
        found[0], std::regex("\\[FAIL\\] no answer from the terminal: the echo test ended with "
                             "106B after [0-9]+ ms, in any of the four ACK and CRC settings")))
        << found[0];
    // Each of the four settings must have been tried and reported, the configured one included,
    // before the doctor says that there is no answer in any of them.
    for (const char* tried :
         {"sent in ACK = 0, CRC = 0: no answer", "sent in ACK = 0, CRC = 1: no answer",
          "sent in ACK = 1, CRC = 0: no answer", "sent in ACK = 1, CRC = 1: no answer"})
        EXPECT_NE(r.out.find(tried), std::string::npos) << r.out;
}

TEST_F(DoctorTest, ProbeWaitsForTheFaultsToBeMended) {
    // /dev/null can be opened but is no serial line, so the doctor has a fault to report before
    // the probe's turn comes.
    ws.writeConfig(Replaced(Expand(WellConfig()), pty.slavePath(), "/dev/null"));
    Outcome r = Doctor({"--probe"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("not run: mend the configuration and the line first"), std::string::npos)
        << r.out;
}

// The command line's own --dir and --port count when they come before the doctor.
TEST_F(DoctorTest, OptionsBeforeTheCommand) {
    // Started directly, because Doctor() puts its options behind the command. Port 4 is used since
    // it has no key: the finding about it shows that the number arrived, where port 1 could be
    // taken for the default.
    Outcome r = RunProgram({VESKA_ECR, "--dir", ws.dir(), "--port", "4", "doctor"});
    EXPECT_NE(r.out.find("port 4 in " + ws.dir()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("port number 4 has no devicePort key"), std::string::npos) << r.out;
}

// ---- The doctor's values are the library's.

int32_t Milliseconds(long seconds) {
    // Multiplied as unsigned, which wraps at 32 bits, where signed overflow would be undefined.
    // 3000000 seconds give 3000000000, which becomes -1294967296 as in the case TimeoutTooLong; -4
    // seconds come out as -4000.
    return static_cast<int32_t>(static_cast<uint32_t>(seconds) * 1000u);
}

// "SECTION:KEY = value" of the doctor's listing, for the integer keys.
std::map<std::string, long> Listing(const std::string& out) {
    std::map<std::string, long> values;
    // A section in capitals, a colon, the key, and a value that begins with a digit or a minus
    // sign. Text values such as RS232 or COM1 do not match and are left out of the map.
    std::regex line("^ +([A-Z0-9]+:[A-Za-z0-9]+) += (-?[0-9]+)");
    std::istringstream in(out);
    std::string l;
    std::smatch m;
    while (std::getline(in, l))
        if (std::regex_search(l, m, line)) values[m[1]] = std::stol(m[2]);
    return values;
}

TEST_F(DoctorTest, ValuesAndDeviceAreTheLibrarys) {
    // One odd spelling per key: 010 is octal 8, 0x1F is 31, 7s is 7, an empty value and "yes" are
    // 0, and 99999999999 is cut to 1215752191. In 16 bits 65540 is 4, 65537 is 1 and 0x8000 is
    // -32768. KeepEntries is not given, so its default is compared.
    const std::string odd =
        "[TIMEOUTS]\nACKTIMEOUT = 010\nOPRTIMEOUT = 0x1F\nTRNSTIMEOUT = 7s\nENDDAYTIMEOUT =\n"
        "CALLBACKTIMEOUT = -4\nETOPUPTIMEOUT = 99999999999\n"
        "[RS232]\nBAUDRATE = 14400\ndevicePort1 = COM99\n"
        "[PARAM]\nTRCMODE = 65540\nACK = 65537\nCRC = yes\nCBCK = 0x8000\n"
        "[JOURNAL]\nEnabled = 0x0\nKeepDays = 010\n";
    // No real serial device is touched: COM99 and COM0 have no /dev/ttyS<n-1>.
    const std::string configs[] = {
        odd,
        "[RS232]\ndevicePort1 = COM0\n",
        "[rs232]\nDEVICEPORT1 = COM2\n[comports]\ncom2 = /missing/line\n",
    };
    // The first configuration tests the values, the second leaves nearly everything to the
    // defaults, and the third writes sections and keys in another case. The doctor and the library
    // must agree on each.
    for (const std::string& config : configs) {
        SCOPED_TRACE(config);
        ws.writeConfig(config);
        Outcome r = Doctor({});
        std::map<std::string, long> listed = Listing(r.out);
        // Six timeouts, the baud rate, four values of [PARAM] and three of [JOURNAL]. The count
        // has to be asserted first: looking up a missing key in the map would add it with the
        // value 0, and a comparison could then pass by chance.
        ASSERT_EQ(listed.size(), 14u) << r.out;
        // Holds positions in r.out rather than copies, so r must live until the device is read
        // from it below.
        std::smatch device;
        ASSERT_TRUE(std::regex_search(r.out, device,
                                      std::regex("(maps it to|so the library opens) ([^ \n]+)")))
            << r.out;

        // Sets up the library in this very process from the file the doctor has just read. The
        // same object serves the three rounds, so each call must replace the values of the round
        // before.
        ASSERT_EQ(g_postProcess->configureECRAPI(1), 0);
        const CPostProcess& p = *g_postProcess;
        EXPECT_EQ(p.ackTimeout, Milliseconds(listed["TIMEOUTS:ACKTIMEOUT"]));
        EXPECT_EQ(p.oprTimeout, Milliseconds(listed["TIMEOUTS:OPRTIMEOUT"]));
        EXPECT_EQ(p.trnsTimeout, Milliseconds(listed["TIMEOUTS:TRNSTIMEOUT"]));
        EXPECT_EQ(p.endDayTimeout, Milliseconds(listed["TIMEOUTS:ENDDAYTIMEOUT"]));
        EXPECT_EQ(p.callbackTimeout, Milliseconds(listed["TIMEOUTS:CALLBACKTIMEOUT"]));
        EXPECT_EQ(p.eTopUpTimeout, Milliseconds(listed["TIMEOUTS:ETOPUPTIMEOUT"]));
        EXPECT_EQ(p.baudRate, listed["RS232:BAUDRATE"]);
        // Cut to 16 bits first and judged afterwards, in that order: 65540 becomes 4 and stays,
        // while a result of 0 or below counts as 1.
        const short mode = static_cast<short>(listed["PARAM:TRCMODE"]);
        EXPECT_EQ(g_tracer->GetTraceMode(), mode <= 0 ? 1 : mode);
        // The lines below go through this pointer, so the test stops here if there is no port.
        ASSERT_NE(p.Port(), nullptr);
        // The listed number may be wider than the library's 16-bit flag, so it is cut the same way
        // before the comparison: 65537 gives 1.
        EXPECT_EQ(p.Port()->ackFlag, static_cast<short>(listed["PARAM:ACK"]));
        EXPECT_EQ(p.Port()->crcFlag, static_cast<short>(listed["PARAM:CRC"]));
        EXPECT_EQ(p.Port()->cbckFlag, static_cast<short>(listed["PARAM:CBCK"]));
        // The second group is the path itself; the first is the wording, which depends on whether
        // [COMPORTS] maps the name.
        EXPECT_EQ(p.Port()->PortName(), device[2].str());
        // A switch to the library, so only zero or not zero is compared; 0x0 counts as off. The
        // two values below are compared whole, without a cut to 16 bits.
        EXPECT_EQ(p.journal.enabled, listed["JOURNAL:Enabled"] != 0);
        EXPECT_EQ(p.journal.keepDays, listed["JOURNAL:KeepDays"]);
        EXPECT_EQ(p.journal.keepEntries, listed["JOURNAL:KeepEntries"]);
    }
}

}  // namespace
