// The connection mode: the serial line or the network.
#ifndef VESKA_TOOLS_ECR_DOCTOR_CONNECTIONMODE_H
#define VESKA_TOOLS_ECR_DOCTOR_CONNECTIONMODE_H

#include "tools/ecr/doctor/Config.h"
#include "tools/ecr/doctor/Report.h"

namespace doctor {

// True when the library accepts the mode.
bool checkConnectionMode(Report& r, const Config& c);
bool isNetwork(const Config& c);

}  // namespace doctor

#endif
