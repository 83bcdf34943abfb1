// The real pty line with a log of what the link layer asked of it: 'W' for a write, 'P' for a
// purge. Lets a test tell a run that purged the line at its end from one that did not.
#ifndef VESKA_TESTS_DIALOGUE_PROBEDLINE_H
#define VESKA_TESTS_DIALOGUE_PROBEDLINE_H

#include <memory>
#include <string>

#include "platform/TermiosLine.h"

namespace dialogue {

class ProbedLine : public platform::SerialLine {
  public:
    // Opens the device raw at 115200 bit/s; nullptr when it cannot.
    static std::unique_ptr<ProbedLine> Open(const std::string& path);

    bool isOpen() const override { return line_.isOpen(); }
    long read(char* buf, size_t max, int timeoutMs) override;
    long write(const char* buf, size_t len, int timeoutMs) override;
    void purge() override;
    void close() override { line_.close(); }
    int lastError() const override { return line_.lastError(); }
    long handleValue() const override { return line_.handleValue(); }

    // Every write and purge so far, in order.
    std::string events() const { return events_; }

  private:
    platform::TermiosLine line_;
    std::string events_;
};

// Opens a probed line on path before the API object configures the port (the probe holds the
// device's lock, so the configured port fails to open), and after newAPI puts it in place of the
// configured port, keeping the dialogue switches.
class LineProbe {
  public:
    explicit LineProbe(const std::string& path);
    bool ok() const { return pending_ != nullptr || installed_ != nullptr; }
    // Call once, after newAPI.
    void install();
    std::string events() const { return installed_ != nullptr ? installed_->events() : ""; }

  private:
    std::unique_ptr<ProbedLine> pending_;
    ProbedLine* installed_ = nullptr;  // owned by the port
};

}  // namespace dialogue

#endif
