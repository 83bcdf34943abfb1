// The exit statuses of the three tools, one convention for scripts.
#ifndef VESKA_TOOLS_COMMON_EXITSTATUS_H
#define VESKA_TOOLS_COMMON_EXITSTATUS_H

namespace common {

enum ExitStatus {
    kExitOk = 0,       // done; for an operation, the terminal answered "0000"
    kExitRefused = 1,  // the terminal (or what was asked for) said no: any code but "0000"
    kExitUsage = 2,    // bad command line or input file
    kExitFailed = 3,   // the work could not be done: the library's own codes, the line, the file
};

}  // namespace common

#endif
