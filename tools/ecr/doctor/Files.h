// Files, users and permissions as the doctor names them.
#ifndef VESKA_TOOLS_ECR_DOCTOR_FILES_H
#define VESKA_TOOLS_ECR_DOCTOR_FILES_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace doctor {

std::string octalMode(mode_t mode);
std::string userName(uid_t uid);
std::string groupName(gid_t gid);
// The effective user's name.
std::string me();
std::string ownership(const struct stat& st);
// As the kernel will judge the library's own open, with this process's effective ids.
bool mayAccess(const std::string& path, int how);
std::string fileKind(mode_t mode);
// Today's trace file name under Log/, as the library names it.
std::string todaysTraceName();

}  // namespace doctor

#endif
