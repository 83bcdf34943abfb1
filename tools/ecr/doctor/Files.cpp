/*
 * Turns users, groups, modes and file types into the words used in reports, and answers whether
 * the effective user may access a path. An id with no entry in the user or group database is shown
 * as its number, so a name is always available to print.
 */
#include "tools/ecr/doctor/Files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace doctor {

std::string octalMode(mode_t mode) {
    char buf[8];
    // The mask drops the file type and keeps the permission and special bits: 0100644 becomes
    // "0644". At most four octal digits remain, which fit the buffer.
    snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

std::string userName(uid_t uid) {
    const struct passwd* pw = getpwuid(uid);
    return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
    const struct group* gr = getgrgid(gid);
    return gr != nullptr ? gr->gr_name : std::to_string(gid);
}

std::string me() {
    return userName(geteuid());
}

std::string ownership(const struct stat& st) {
    return "owner " + userName(st.st_uid) + ", group " + groupName(st.st_gid) + ", mode " +
           octalMode(st.st_mode);
}

bool mayAccess(const std::string& path, int how) {
    // A path that does not exist also gives false, not only a refused one.
    return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

std::string fileKind(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    return "not a character device";
}

std::string todaysTraceName() {
    std::time_t t = std::time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y_%m_%d.log", &local);
    return name;
}

}  // namespace doctor
