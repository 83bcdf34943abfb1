// The port number, its COM name and the device the library opens for it.
#ifndef VESKA_TOOLS_ECR_DOCTOR_PORT_H
#define VESKA_TOOLS_ECR_DOCTOR_PORT_H

#include <string>

#include "tools/ecr/doctor/Config.h"
#include "tools/ecr/doctor/Report.h"

namespace doctor {

// Returns true when the library will open a line for this port number; *device, when given,
// becomes the device it opens.
bool checkLine(Report& r, const Config& c, int port, std::string* device = nullptr);

}  // namespace doctor

#endif
