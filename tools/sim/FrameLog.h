// The dialogue as it happens, one line per frame:
//   15:30:45.123 ECR>TPE IX FF1 F003  0004="1250"
//   15:30:45.124 TPE>ECR AK FF1 F003
// with the raw bytes under each frame when asked, and the simulator's remarks between them.
#ifndef VESKA_TOOLS_SIM_FRAMELOG_H
#define VESKA_TOOLS_SIM_FRAMELOG_H

#include <cstdio>
#include <string>

#include "tools/peer/FrameIO.h"

namespace sim {

enum class Direction { FromRegister, ToRegister };

class FrameLog {
  public:
    FrameLog(FILE* out, bool quiet, bool raw) : out_(out), quiet_(quiet), raw_(raw) {}

    void frame(Direction d, const peer::Frame& f);
    // Bytes that are not a whole frame: garbage, a cut frame, an unreadable arrival.
    void bytes(Direction d, const std::string& what, const std::string& raw);
    // The simulator's own remarks ("-- ..."); warnings are shown even with --quiet.
    void note(const std::string& text);
    void warn(const std::string& text);

    // "IX FF1 F003  0004=..." for a frame's type and data.
    static std::string Summary(const std::string& type, const std::string& data);

  private:
    void line(const std::string& text);

    FILE* out_;
    bool quiet_;
    bool raw_;
};

}  // namespace sim

#endif
