// The terminal itself: an echo test on the line.
#ifndef VESKA_TOOLS_ECR_DOCTOR_PROBE_H
#define VESKA_TOOLS_ECR_DOCTOR_PROBE_H

#include "tools/ecr/doctor/Report.h"

namespace doctor {

void probe(Report& r, int port, bool network);

}  // namespace doctor

#endif
