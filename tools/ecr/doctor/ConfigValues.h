// The values the library reads from the configuration, and the keys it never reads.
#ifndef VESKA_TOOLS_ECR_DOCTOR_CONFIGVALUES_H
#define VESKA_TOOLS_ECR_DOCTOR_CONFIGVALUES_H

#include "tools/ecr/doctor/Config.h"
#include "tools/ecr/doctor/Report.h"

namespace doctor {

// Every key with its effective value, then what the library will make of the odd ones.
void showKeys(Report& r, const Config& c);
// Sections and keys that the library never looks up: a typo there silently leaves a default.
void checkUnknown(Report& r, const Config& c);

}  // namespace doctor

#endif
