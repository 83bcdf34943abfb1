// The terminal itself: an echo test through the library, then the terminal's own dialogue and
// checksum settings, seen on the line.
#ifndef VESKA_TOOLS_ECR_DOCTOR_PROBE_H
#define VESKA_TOOLS_ECR_DOCTOR_PROBE_H

#include <string>

#include "platform/LineFactory.h"
#include "tools/ecr/doctor/DialogueProbe.h"
#include "tools/ecr/doctor/Report.h"

namespace doctor {

// What the probe needs of the configuration, read before the library takes the line.
struct ProbeTarget {
    int port = 1;
    bool network = false;
    LineSetting configured;
    int ackSeconds = 5;
    int oprSeconds = 20;
    // Where the doctor's own echo tests go; none when it cannot reach the terminal itself (a
    // terminal that connects to the till).
    bool reachable = false;
    platform::LineEndpoint endpoint;
    platform::LineSettings settings;
};

void probe(Report& r, const ProbeTarget& target, const std::string& cwd);

}  // namespace doctor

#endif
