// Days of trace written by the library itself against a scripted terminal on a pty, with what
// both ends did, so that a test can hold the trace reader's account against them.
#ifndef VESKA_TESTS_TRACE_TRACESESSION_H
#define VESKA_TESTS_TRACE_TRACESESSION_H

#include <string>
#include <vector>

#include "tools/peer/TerminalPeer.h"

namespace tracetest {

struct TerminalFrame {
    std::string type;
    std::string data;
    // Whether the register's own frames imply it, at modes that do not log the terminal's.
    bool implied = true;
};

// The terminal's script, with the frames it will send written down as the script is built.
class Terminal {
  public:
    Terminal(bool ack, bool crc) : peer(ack, crc), ack_(ack) {}

    // The request, the terminal's requests one by one, then the final response.
    void serve(const std::string& fct, const std::vector<peer::Request>& requests,
               const std::string& finalDc);
    // The request answered by a final response without a result code.
    void finalWithoutCode(const std::string& fct, const std::string& dc);
    // The request taken (and acknowledged), then silence.
    void keepSilent(const std::string& fct);

    peer::TerminalPeer peer;
    std::vector<TerminalFrame> sent;

  private:
    void take(const std::string& fct);
    void message(const std::string& fct, const std::string& dc, bool implied = true);
    void ack(const std::string& fct);

    bool ack_;
};

struct DayRun {
    std::string trace;
    std::vector<peer::Frame> registerFrames;  // as the terminal read them
    std::vector<TerminalFrame> terminalFrames;
    std::vector<std::string> hostCalls;  // "display:<dc>", "print:<dc>", "input:<dc>"
    std::vector<std::string> results;    // the result code of each operation
    std::string terminalVerdict;         // "" when the terminal's script went as written
};

// Payment (two displays, a print, an input), echo test, close session answered with another
// function (1068), transaction status left unanswered (106B).
DayRun RunStandardDay(int traceMode, bool ack, bool crc = false);
// Another till: sign-on, total receipt, then a void the terminal refuses (1059).
DayRun RunOtherTill(int traceMode, bool ack);

// The configuration for COM1 on device with the shortest whole-second time-outs.
std::string Configuration(const std::string& device, int traceMode, bool ack, bool crc = false);

}  // namespace tracetest

#endif
