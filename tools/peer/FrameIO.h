// Frames as the terminal side reads and writes them on its end of the line.
#ifndef VESKA_TOOLS_PEER_FRAMEIO_H
#define VESKA_TOOLS_PEER_FRAMEIO_H

#include <string>

namespace peer {

struct Frame {
    std::string raw;   // every byte read, trailer included
    std::string type;  // "IX", "AK", ...
    std::string data;  // the message (without trailer)
    bool trailerOk = true;
};

// Writes every byte (retrying on EINTR); false when the line refused them.
bool WriteAll(int fd, const std::string& bytes);

// Reads one frame within timeoutMs. Bytes before a start marker are skipped. Returns false on
// time-out or a dead line; the partial frame is left in raw. With gapMs >= 0, a frame begun and
// then silent for gapMs is given up the same way.
bool ReadFrame(int fd, Frame& out, int timeoutMs, bool withTrailer, int gapMs = -1);

// Reads whatever arrives until the line has been silent for quietMs.
std::string DrainLine(int fd, int quietMs);

}  // namespace peer

#endif
