/*
 * Judges whether the lock directory can keep programs apart: it must belong to the effective user
 * and be closed to others, or be absent and possible to make. Trouble gives a warning with its
 * consequence, not a failure.
 */
#include "tools/ecr/doctor/LockDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/LockDirectory.h"
#include "tools/ecr/doctor/Files.h"

namespace doctor {

void checkLockDirectory(Report& r) {
    const std::string dir = platform::LockDirectory();
    const std::string parent = dir.substr(0, dir.rfind('/'));
    r.heading("Lock directory " + dir);
    const std::string consequence =
        ": the library then keeps apart only the threads of one process, and two programs "
        "could write on the line at once";
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link to a good directory fails the directory
    // test below.
    if (lstat(dir.c_str(), &st) != 0) {
        if (!mayAccess(parent, W_OK | X_OK)) {
            r.warn("you (user " + me() + ") may not make " + dir + consequence,
                   "set XDG_RUNTIME_DIR to a directory of your own (/run/user/" +
                       std::to_string(geteuid()) + ")");
            return;
        }
        r.ok("not made yet; the library will make it");
        return;
    }
    // Any bit for group or others counts: mode 0750 leaves 050 under the mask and is warned about.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        r.warn(dir + " is not a directory of yours alone (" + fileKind(st.st_mode) + ", " +
                   ownership(st) + ")" + consequence,
               "remove it (sudo rm -r " + dir + "); the library makes it again, mode 0700");
        return;
    }
    r.ok("private to you");
}

}  // namespace doctor
