// What the day's trace says went wrong during one operation: the library returns only a code
// (1068 for most failures), while its trace names the cause ("OpenPort Failure. Error : 2").
#ifndef VESKA_TOOLS_ECR_TRACECAUSE_H
#define VESKA_TOOLS_ECR_TRACECAUSE_H

#include <string>
#include <vector>

namespace ecr {

class TraceCause {
  public:
    // Where the trace file ends before the operation: what follows is the operation's.
    static long long Mark(const std::string& path);
    // The failure lines written after `from`, without their time stamps, first ones first.
    static std::vector<std::string> Find(const std::string& path, long long from);
};

}  // namespace ecr

#endif
