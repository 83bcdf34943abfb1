// Who wrote a journal row, on Windows: the process id and its creation time (100 ns since 1601,
// absolute, so that no boot identity is needed beside it; the boot field says "windows").
#include "journal/ProcessIdentity.h"

#include <windows.h>

namespace journal {

namespace {

constexpr const char* kBoot = "windows";

int64_t creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return static_cast<int64_t>((static_cast<uint64_t>(created.dwHighDateTime) << 32) |
                                created.dwLowDateTime);
}

}  // namespace

ProcessIdentity ProcessIdentity::Current() {
    ProcessIdentity self;
    self.pid = static_cast<int64_t>(GetCurrentProcessId());
    self.startTicks = creationTime(GetCurrentProcess());
    self.bootId = kBoot;
    return self;
}

bool ProcessIdentity::Alive(const ProcessIdentity& writer) {
    if (writer.pid <= 0 || writer.bootId != kBoot) return false;
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(writer.pid));
    if (process == nullptr) return false;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    const bool same = creationTime(process) == writer.startTicks;
    CloseHandle(process);
    return running && same && writer.startTicks != 0;
}

}  // namespace journal
