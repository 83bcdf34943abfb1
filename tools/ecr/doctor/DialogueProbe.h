// The terminal's own dialogue and checksum settings, seen on the line itself. The library takes
// a stray acknowledgement in its stride and a message in place of one, so its echo test answers
// in more than one setting and cannot tell which one the terminal is in; here the doctor sends
// an echo test of its own in a chosen form and reads the terminal's frames as they come.
#ifndef VESKA_TOOLS_ECR_DOCTOR_DIALOGUEPROBE_H
#define VESKA_TOOLS_ECR_DOCTOR_DIALOGUEPROBE_H

#include <memory>
#include <string>

#include "platform/LineFactory.h"

namespace doctor {

// One of the four ways of the line: the dialogue (ACK) and the checksum trailer (CRC).
struct LineSetting {
    bool ack = false;
    bool crc = false;

    bool operator==(const LineSetting& o) const { return ack == o.ack && crc == o.crc; }
    // "ACK = 1, CRC = 0"
    std::string keys() const;
    // "the acknowledged dialogue without the CRC trailer"
    std::string words() const;
};

class DialogueProbe {
  public:
    struct Trial {
        bool answered = false;  // the echo test's final response came back
        LineSetting terminal;   // what the terminal's frames show, when answered
    };

    // waitMs: how long each trial waits for the answer. settleMs: the quiet kept before each
    // trial, so that a terminal left with part of a frame has given it up.
    DialogueProbe(const platform::LineEndpoint& endpoint, const platform::LineSettings& settings,
                  int waitMs, int settleMs);
    ~DialogueProbe();

    // Empty when the line is open; else why it is not.
    const std::string& error() const { return error_; }

    // An echo test sent as a register in setting `form` sends it: the header of its dialogue,
    // the trailer when CRC is on. The terminal's answer is acknowledged as its frames ask.
    Trial run(LineSetting form);

  private:
    std::unique_ptr<platform::SerialLine> line_;
    std::string error_;
    int waitMs_;
    int settleMs_;
};

}  // namespace doctor

#endif
