// Who wrote a journal row: the process id alone is reused, so the process's start time and the
// boot it ran in go with it. A row's writer is alive only when all three still match.
#ifndef VESKA_JOURNAL_PROCESSIDENTITY_H
#define VESKA_JOURNAL_PROCESSIDENTITY_H

#include <cstdint>
#include <string>

namespace journal {

struct ProcessIdentity {
    int64_t pid = 0;
    int64_t startTicks = 0;  // start time in clock ticks after boot, from /proc
    std::string bootId;

    // The calling process.
    static ProcessIdentity Current();
    // Whether the process that wrote a row is still running.
    static bool Alive(const ProcessIdentity& writer);
};

}  // namespace journal

#endif
