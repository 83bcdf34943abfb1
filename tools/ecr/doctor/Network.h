// The terminal on the network, as [NETWORK] describes it.
#ifndef VESKA_TOOLS_ECR_DOCTOR_NETWORK_H
#define VESKA_TOOLS_ECR_DOCTOR_NETWORK_H

#include "tools/ecr/doctor/Config.h"
#include "tools/ecr/doctor/Report.h"

namespace doctor {

// The settings, the name, the connection or the port to listen on; true when usable.
bool checkNetwork(Report& r, const Config& c);

}  // namespace doctor

#endif
