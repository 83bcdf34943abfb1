/*
 * Checks whether the library's trace entries for today can reach the disk, going from the
 * directory to the day's file and then to a real test write. Each failed check reports one finding
 * with its remedy and returns, because the later checks rely on the earlier ones. A day's file
 * that others may read is only a warning, and the run goes on. The paths tested are relative while
 * the messages use cwd, so cwd has to name the process's current directory.
 */
#include "tools/ecr/doctor/TraceDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/ecr/doctor/Files.h"

namespace doctor {

void checkTraceDirectory(Report& r, const std::string& cwd) {
    r.heading("Trace directory " + cwd + "/Log");
    struct stat st {};
    if (stat("Log", &st) != 0) {
        r.fail("there is no Log/ directory in " + cwd +
                   ": the library never makes it, and traces nothing without it",
               "mkdir " + cwd + "/Log, writable by the till's user");
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        r.fail(cwd + "/Log is " + fileKind(st.st_mode) + ", not a directory: nothing is traced",
               "put a directory Log/ in its place, writable by the till's user");
        return;
    }
    // Making a file in a directory takes both the write and the search permission.
    if (!mayAccess("Log", W_OK | X_OK)) {
        r.fail("you (user " + me() + ") may not write in Log/ (" + ownership(st) +
                   "): nothing is traced",
               "sudo chown " + me() + " " + cwd + "/Log");
        return;
    }
    const std::string today = "Log/" + todaysTraceName();
    const std::string where = cwd + "/" + today;
    struct stat file {};
    // lstat, not stat, so that a symbolic link is seen as itself and not as the file it points to.
    // A day's file that does not exist yet skips the checks on it.
    bool exists = lstat(today.c_str(), &file) == 0;
    // The library refuses a day's file that is not a regular file of the till's user: nothing
    // planted there may take its entries elsewhere or block it.
    if (exists && S_ISLNK(file.st_mode)) {
        char target[4096];
        // readlink adds no terminating zero: the text is built from the returned length, and a
        // failure just leaves the target out of the message.
        const ssize_t n = readlink(today.c_str(), target, sizeof target - 1);
        r.fail(today + " is a symbolic link" +
                   (n > 0 ? " to " + std::string(target, static_cast<size_t>(n)) : std::string()) +
                   ": the library refuses it and today's entries are lost",
               "remove the link (rm " + where + "); the library makes the day's file itself");
        return;
    }
    if (exists && !S_ISREG(file.st_mode)) {
        r.fail(today + " is " + fileKind(file.st_mode) +
                   ", not a file: the library refuses it and today's entries are lost",
               "remove it (rm -r " + where + "); the library makes the day's file itself");
        return;
    }
    if (exists && file.st_uid != geteuid()) {
        r.fail(today + " belongs to user " + userName(file.st_uid) + ", not to you (user " + me() +
                   "): the library refuses it and today's entries are lost",
               "sudo chown " + me() + " " + where + ", or remove it");
        return;
    }
    if (exists && !mayAccess(today, W_OK)) {
        r.fail("you (user " + me() + ") may not write today's trace file " + today + " (" +
                   ownership(file) + "): today's entries are lost",
               "chmod u+w " + where);
        return;
    }
    if (exists && (file.st_mode & S_IROTH) != 0)
        r.warn(today + " may be read by every user of this machine (" + ownership(file) +
                   "): it holds the shop's dialogue with the terminal",
               "chmod o-rwx " + where + " (the library makes new files 0640)");
    // A full file system takes the entries silently: a test write tells.
    char probe[] = "Log/.veska-doctor-XXXXXX";
    // mkstemp replaces the X's in probe with a name not yet in use and creates that file, so no
    // existing file is overwritten; the unlink below needs the changed name.
    const int fd = mkstemp(probe);
    if (fd < 0) {
        r.fail(std::string("a test file cannot be made in Log/: ") + std::strerror(errno) +
                   ": today's entries may be lost",
               "free space on the file system of " + cwd + "/Log (df " + cwd + "/Log)");
        return;
    }
    // A file size limit would stop the doctor itself with SIGXFSZ: let the write fail instead.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    const std::string block(4096, '#');
    size_t done = 0;
    int error = 0;
    // A short write goes on from done, and EINTR matches no branch, so the loop tries again. A
    // write that returns 0 sets no errno; it is counted as a full disk, which also ends the loop.
    while (done < block.size() && error == 0) {
        const ssize_t n = write(fd, block.data() + done, block.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n == 0) {
            error = ENOSPC;
        }
    }
    // Some file systems report a lack of space only when the data is flushed, so a complete write
    // alone proves too little.
    if (error == 0 && fsync(fd) != 0) error = errno;
    close(fd);
    // Removal and the old signal handler come before the result is looked at, so both happen on
    // failure as well.
    unlink(probe);
    signal(SIGXFSZ, previous);
    if (error != 0) {
        r.fail(std::string("a test write in Log/ failed: ") + std::strerror(error) +
                   ": the library's entries are lost (it says so once on standard error)",
               "free space on the file system of " + cwd + "/Log (df " + cwd + "/Log)");
        return;
    }
    r.ok("writable: today's entries go to " + today);
}

}  // namespace doctor
