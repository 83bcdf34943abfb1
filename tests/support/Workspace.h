// A temporary working directory holding Config/ and Log/, made the current directory for the
// life of the object, as a cash-register application's directory would be.
#ifndef VESKA_TESTS_SUPPORT_WORKSPACE_H
#define VESKA_TESTS_SUPPORT_WORKSPACE_H

#include <string>

namespace testing_support {

class Workspace {
  public:
    explicit Workspace(bool withLog = true, bool withConfig = true);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& dir() const { return dir_; }
    // Writes Config/ECREFTApi.ini.
    void writeConfig(const std::string& text);
    // A configuration for COM1 on device, with the dialogue switches and short time-outs
    // (IniText: throws when port 1 would lead elsewhere).
    void configureLine(const std::string& device, int ack = 0, int crc = 0, int trcMode = 255,
                       const std::string& extra = "");
    // The content of today's trace file ("" when there is none).
    std::string traceText() const;
    std::string tracePath() const;
    void removeTrace() const;

  private:
    std::string dir_;
    std::string previous_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace testing_support

#endif
