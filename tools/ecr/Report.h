// What veska-ecr shows once an operation has returned: as text for a person, or as one JSON
// object for scripts.
#ifndef VESKA_TOOLS_ECR_REPORT_H
#define VESKA_TOOLS_ECR_REPORT_H

#include <string>
#include <vector>

#include "tools/ecr/Host.h"
#include "tools/ecr/OperationTable.h"

namespace ecr {

struct Outcome {
    const Operation* operation = nullptr;
    int port = 1;
    std::string dir;
    bool configured = true;  // getAPIStatus() was 0
    std::string request;
    std::string resultItem;  // first output
    std::string response;    // second output
    double elapsedMs = 0;
    std::string tracePath;           // "" when the day's trace file is not there
    std::vector<std::string> cause;  // the trace's failure lines, on a library failure

    // The result code: from the result item, or for SignOff from the response's 000B.
    std::string code() const;
    // The library could not complete the operation: its own codes, or no code at all.
    bool libraryFailure() const;
    // 0 for "0000" (and for an Abort that returned nothing, its success), 1 for any other
    // code of the terminal, 3 for a library failure.
    int exitStatus() const;
};

void PrintText(const Outcome& o, const Host& host);
void PrintJson(const Outcome& o, const Host& host);

}  // namespace ecr

#endif
