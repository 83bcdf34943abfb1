#include "journal/ProcessIdentity.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace journal {

namespace {

std::string readBootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Field 22 of /proc/<pid>/stat; 0 when the process is not there. The command name (field 2)
// may hold spaces and parentheses, so counting starts after its last ')'.
int64_t readStartTicks(int64_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return 0;
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Fields 3 to 21, then 22.
    for (int i = 3; i <= 21; ++i) fields >> field;
    int64_t ticks = 0;
    fields >> ticks;
    return ticks;
}

}  // namespace

ProcessIdentity ProcessIdentity::Current() {
    ProcessIdentity self;
    self.pid = getpid();
    self.startTicks = readStartTicks(self.pid);
    self.bootId = readBootId();
    return self;
}

bool ProcessIdentity::Alive(const ProcessIdentity& writer) {
    if (writer.pid <= 0) return false;
    if (writer.bootId != readBootId()) return false;
    int64_t ticks = readStartTicks(writer.pid);
    return ticks != 0 && ticks == writer.startTicks;
}

}  // namespace journal
