// The serial device behind a COM name: there, a serial line, permitted, and free.
#ifndef VESKA_TOOLS_ECR_DOCTOR_DEVICE_H
#define VESKA_TOOLS_ECR_DOCTOR_DEVICE_H

#include <string>

#include "tools/ecr/doctor/Report.h"

namespace doctor {

// Opens the device as the library will; true when the library can have it. mapNote says how
// to map the COM name to another device.
bool checkDevice(Report& r, const std::string& device, const std::string& mapNote);

}  // namespace doctor

#endif
