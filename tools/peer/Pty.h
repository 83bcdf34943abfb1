// A pseudo-terminal pair: the library opens the slave path as its serial device, the terminal
// side holds the master.
#ifndef VESKA_TOOLS_PEER_PTY_H
#define VESKA_TOOLS_PEER_PTY_H

#include <string>

namespace peer {

class Pty {
  public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    // The terminal goes away: the library's side of the line hangs up.
    void closeMaster();

  private:
    int master_ = -1;
    int slave_ = -1;  // kept open so the master never sees a hang-up between two users
    std::string slavePath_;
};

}  // namespace peer

#endif
