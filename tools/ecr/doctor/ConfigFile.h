// Finding, reading and parsing Config/ECREFTApi.ini as the library will.
#ifndef VESKA_TOOLS_ECR_DOCTOR_CONFIGFILE_H
#define VESKA_TOOLS_ECR_DOCTOR_CONFIGFILE_H

#include <memory>
#include <string>

#include "tools/ecr/doctor/Config.h"
#include "tools/ecr/doctor/Report.h"

namespace doctor {

// Returns the configuration, or nullptr when the library could not read it either.
std::unique_ptr<Config> loadConfig(Report& r, const std::string& cwd);

}  // namespace doctor

#endif
