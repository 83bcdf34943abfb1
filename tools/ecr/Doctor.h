// `veska-ecr doctor`: checks everything between the host and the terminal.
#ifndef VESKA_TOOLS_ECR_DOCTOR_H
#define VESKA_TOOLS_ECR_DOCTOR_H

namespace CLI {
class App;
}

// Registers the "doctor" subcommand on the veska-ecr command line.
void AddDoctorCommand(CLI::App& app);

#endif
