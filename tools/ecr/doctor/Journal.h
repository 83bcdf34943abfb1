// The transaction journal.
#ifndef VESKA_TOOLS_ECR_DOCTOR_JOURNAL_H
#define VESKA_TOOLS_ECR_DOCTOR_JOURNAL_H

#include <string>

#include "tools/ecr/doctor/Report.h"

namespace doctor {

// Readable and writable, no operation left in doubt, and no failure traced by the till today.
void checkJournal(Report& r, const std::string& cwd);

}  // namespace doctor

#endif
