// Frames as the trace shows them: whole (serial port lines) or in the pieces the frame layer
// writes while it builds one (length and data, with the start marker and type at some modes).
#ifndef VESKA_TOOLS_TRACE_FRAMETEXT_H
#define VESKA_TOOLS_TRACE_FRAMETEXT_H

#include <string>

namespace trace {

struct FrameText {
    bool marker = false;    // starts with the start marker
    std::string type;       // the 2 letters after it
    int length = -1;        // the length field; -1 when absent or not digits
    std::string data;       // data as far as it goes
    bool complete = false;  // the data is all there
    std::string trailer;    // the 4 characters after the counted part, when present
    bool trailerOk = false;
    std::string extra;  // what follows the frame (and its trailer)
};

// A frame from its first byte: "DLEDLEDLEDLEDLEIX0028FFFF005".
FrameText ParseFrame(const std::string& text);
// The frame layer's send line: "[DLEDLEDLEDLEDLEIX]0028FFFF005[trailer]".
FrameText ParseFramePieces(const std::string& text);

}  // namespace trace

#endif
