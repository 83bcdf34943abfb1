/*
 * Opens a raw-mode pseudo-terminal pair, so bytes pass without echo or translation, and closes
 * both ends on destruction.
 */
#include "tools/peer/Pty.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace peer {

Pty::Pty() {
    int m = -1, s = -1;
    char name[256] = {};
    struct termios raw {};
    cfmakeraw(&raw);
    // On failure both descriptors stay -1, so ok() is false and the destructor closes nothing.
    if (openpty(&m, &s, name, &raw, nullptr) != 0) return;
    fcntl(m, F_SETFD, FD_CLOEXEC);
    fcntl(s, F_SETFD, FD_CLOEXEC);
    master_ = m;
    slave_ = s;
    slavePath_ = name;
}

Pty::~Pty() {
    closeMaster();
    if (slave_ >= 0) close(slave_);
}

void Pty::closeMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

}  // namespace peer
