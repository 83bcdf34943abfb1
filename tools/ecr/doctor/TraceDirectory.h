// Log/, where the library writes its daily trace.
#ifndef VESKA_TOOLS_ECR_DOCTOR_TRACEDIRECTORY_H
#define VESKA_TOOLS_ECR_DOCTOR_TRACEDIRECTORY_H

#include <string>

#include "tools/ecr/doctor/Report.h"

namespace doctor {

void checkTraceDirectory(Report& r, const std::string& cwd);

}  // namespace doctor

#endif
