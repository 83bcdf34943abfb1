/*
 * Checks whether a device can serve as the terminal's serial line, from its existence to its being
 * free. The checks run in stages, and the first failure is reported with a remedy and ends the
 * run, so each later stage can rely on the earlier ones. The device is opened briefly to probe for
 * locks and exclusive use, then closed again. When it is held, the process is looked up through
 * /proc, first by lock and then by open descriptors.
 */
#include "tools/ecr/doctor/Device.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ecr/doctor/Files.h"
#include "tools/ecr/doctor/Text.h"

namespace doctor {

namespace {

// pid (name) of every other process that has path open, and of those holding a flock on it.
struct Holders {
    // Filled from two sources: /proc/locks for the lock holders, and the descriptor links under
    // /proc for those that have the device open. One process may be in both.
    std::vector<std::string> locking;
    std::vector<std::string> opening;
};

// The name is left out when comm cannot be read, for instance because the process has just ended.
std::string processName(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return "process " + pid + (name.empty() ? "" : " (" + name + ")");
}

Holders findHolders(const std::string& device, const struct stat& st) {
    Holders h;
    const std::string self = std::to_string(getpid());
    // /proc/locks names the holder of a flock even when its file descriptors are not ours to
    // read: "1: FLOCK  ADVISORY  WRITE 1234 00:18:3 0 EOF".
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
        std::istringstream in(line);
        std::string index, type, mode, access, pid, where;
        if (!(in >> index >> type >> mode >> access >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // Device numbers are hexadecimal and the inode decimal: 00:18:3 means major 0, minor 24,
        // inode 3.
        if (sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
        // The lock table identifies the file by its file system and inode, so st_dev is compared
        // here, not st_rdev, which would be the number of the serial device itself.
        if (makedev(major, minor) == st.st_dev && inode == st.st_ino && pid != self)
            h.locking.push_back(processName(pid));
    }
    char real[PATH_MAX];
    // The descriptor links show resolved paths, so a name such as one under /dev/serial/by-id must
    // be resolved before comparing. If that fails, the lock holders found so far are still
    // returned.
    if (realpath(device.c_str(), real) == nullptr) return h;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return h;
    while (dirent* e = readdir(proc)) {
        // Only directories that begin with a digit are processes; the doctor's own is left out.
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])) || self == e->d_name) continue;
        const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        // The descriptors of another user's process are normally unreadable without privileges, so
        // the list of openers may be incomplete.
        if (fds == nullptr) continue;
        bool found = false;
        while (dirent* f = readdir(fds)) {
            char target[PATH_MAX];
            ssize_t n = readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            if (std::strcmp(target, real) == 0) {
                found = true;
                // One match is enough, which also keeps a process with several descriptors from
                // being listed twice.
                break;
            }
        }
        closedir(fds);
        if (found) h.opening.push_back(processName(e->d_name));
    }
    closedir(proc);
    return h;
}

std::string serialCandidates() {
    std::vector<std::string> found;
    const char* const dirs[] = {"/dev/serial/by-id", "/dev"};
    for (const char* dir : dirs) {
        DIR* d = opendir(dir);
        if (d == nullptr) continue;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // Under by-id every entry but the hidden ones counts; in /dev only the USB adapter
            // names do. An adapter may therefore appear under both names.
            const bool serial = std::string(dir) != "/dev"
                                    ? name[0] != '.'
                                    : name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
            if (serial) found.push_back(std::string(dir) + "/" + name);
        }
        closedir(d);
    }
    // readdir gives no particular order, so sorting keeps the message stable; it also puts the
    // /dev/serial names before the /dev/tty ones.
    std::sort(found.begin(), found.end());
    if (found.empty()) return "no USB serial adapter is plugged in";
    return "serial devices here: " + joined(found);
}

std::string permissionMend(const struct stat& st) {
    const std::string user = me();
    // Both bits are needed: with mode 0640 the group may read but not write, so joining it would
    // not help.
    const bool groupMay = (st.st_mode & S_IRGRP) != 0 && (st.st_mode & S_IWGRP) != 0;
    if (!groupMay)
        return "group " + groupName(st.st_gid) + " may not read and write it either (mode " +
               octalMode(st.st_mode) +
               "): give the device to a group with a udev rule (GROUP=\"dialout\", "
               "MODE=\"0660\"), or run the till as " +
               userName(st.st_uid);
    const std::string group = groupName(st.st_gid);
    bool listed = false;
    // Asks the group database, not the running process. A session takes its groups at login, so a
    // user who is listed there and still refused needs a new login rather than another usermod.
    if (const struct group* gr = getgrgid(st.st_gid))
        for (char** m = gr->gr_mem; m != nullptr && *m != nullptr; ++m)
            if (user == *m) listed = true;
    if (listed)
        return "you are in group " + group +
               " but this session began before you joined it: log out and in again (or run "
               "newgrp " +
               group + ")";
    return "add the till's user to group " + group + ": sudo usermod -aG " + group + " " + user +
           ", then log out and in again";
}

}  // namespace

// Returns true only when every stage has passed. mapNote is advice on the configured port name,
// worded by the caller so that it fits into the remedies here.
bool checkDevice(Report& r, const std::string& device, const std::string& mapNote) {
    struct stat lst {};
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) {
        const int error = errno;
        // stat follows links and lstat does not, so failure of the first with success of the
        // second reveals a link whose target is missing. The first error was saved because lstat
        // may change errno.
        if (lstat(device.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
            char target[PATH_MAX] = {};
            ssize_t n = readlink(device.c_str(), target, sizeof target - 1);
            if (n > 0) target[n] = '\0';
            r.fail(device + " is a link to " + target +
                       ", which does not exist: the adapter is unplugged or has another name",
                   "plug the terminal's adapter in; " + serialCandidates());
        } else if (error == ENOENT || error == ENOTDIR) {
            r.fail(device + " does not exist",
                   "plug the terminal's adapter in, or " + mapNote + "; " + serialCandidates());
        } else {
            r.fail(device + " cannot be reached: " + std::strerror(error), mapNote);
        }
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        r.fail(device + " is " + fileKind(st.st_mode) +
                   ", not a character device: it cannot be a serial line",
               mapNote + "; " + serialCandidates());
        return false;
    }
    r.ok(device + " is a character device (" + ownership(st) + ")");
    if (!mayAccess(device, R_OK | W_OK)) {
        r.fail("you (user " + me() + ") may not read and write " + device, permissionMend(st));
        return false;
    }
    r.ok("you (user " + me() + ") may read and write it");

    // O_NOCTTY keeps the line from becoming the doctor's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for a carrier signal.
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    // EBUSY is the answer for a line that another process has put in exclusive mode; it is treated
    // as held, not as a general open failure.
    bool held = fd < 0 && openError == EBUSY;
    if (fd >= 0) {
        struct termios tio {};
        // Character devices that are not terminals, such as /dev/null, fail here.
        if (tcgetattr(fd, &tio) != 0) {
            const int error = errno;
            close(fd);
            r.fail(device + " is not a serial line (" + std::strerror(error) + ")",
                   mapNote + "; " + serialCandidates());
            return false;
        }
        // Tries the lock without waiting; only EWOULDBLOCK means that someone else has it. If the
        // attempt succeeds, the close below gives the lock up again.
        held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
#ifdef TIOCGEXCL
        // A privileged process can open a line despite its exclusive mode, so a successful open
        // does not rule that mode out and the flag is asked for directly.
        int exclusive = 0;
        if (!held && ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) held = true;
#endif
        close(fd);
    }
    if (held) {
        Holders h = findHolders(device, st);
        // Lock holders are named in preference to mere openers, as the lock is what blocks. If
        // neither is known, the remedy suggests a search with sudo.
        const std::string who = joined(h.locking.empty() ? h.opening : h.locking);
        r.fail(device + " is held by " + (who.empty() ? "another process" : who) +
                   ": the library cannot open it",
               who.empty()
                   ? "a program that ended without letting the line go, or one of another user "
                     "(sudo fuser -v " +
                         device + " names it): close it and try again"
                   : "close the other program (another till application, a terminal program, "
                     "ModemManager) and try again");
        return false;
    }
    if (fd < 0) {
        // These errors point to missing hardware behind an existing device node, so the remedy
        // lists the devices that are present.
        const bool absent = openError == EIO || openError == ENXIO || openError == ENODEV;
        r.fail(device + " cannot be opened: " + std::strerror(openError),
               absent ? "no serial port answers behind " + device +
                            " (no such port on this machine, or the adapter was unplugged); " +
                            serialCandidates()
                      : "");
        return false;
    }
    r.ok(device + " is a serial line and free: no other process holds it");
    // Processes that merely have the line open did not stop the probe, so they are mentioned for
    // information and the result stays true.
    Holders h = findHolders(device, st);
    if (!h.opening.empty()) r.info("also open, without a lock, in: " + joined(h.opening));
    return true;
}

}  // namespace doctor
