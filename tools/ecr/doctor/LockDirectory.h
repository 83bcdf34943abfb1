// The directory of the serial port's named locks.
#ifndef VESKA_TOOLS_ECR_DOCTOR_LOCKDIRECTORY_H
#define VESKA_TOOLS_ECR_DOCTOR_LOCKDIRECTORY_H

#include "tools/ecr/doctor/Report.h"

namespace doctor {

// The locks keep two programs from writing on the line at once.
void checkLockDirectory(Report& r);

}  // namespace doctor

#endif
