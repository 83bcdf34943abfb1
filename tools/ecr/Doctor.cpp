#include "tools/ecr/Doctor.h"

#include <CLI/CLI.hpp>

void AddDoctorCommand(CLI::App& app) {
    app.add_subcommand("doctor", "Check the configuration, the line and the trace directory");
}
