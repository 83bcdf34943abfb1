/*
 * Opens the simulator's end of the line and gives either a ready object or a null pointer with a
 * message in error. A pseudo-terminal may also get a symbolic link to its slave path, which
 * close() or the destructor takes away again. A serial device is opened, its settings are read,
 * changed and written, and its timeouts are set, in that order; the first step that fails ends the
 * attempt.
 */
#include "tools/sim/Line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace sim {

std::unique_ptr<PtyLine> PtyLine::Open(const std::string& link, std::string& error) {
    std::unique_ptr<PtyLine> line(new PtyLine());
    if (!line->pty_.ok()) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return nullptr;
    }
    if (!link.empty()) {
        struct stat st {};
        if (lstat(link.c_str(), &st) == 0) {
            // A link left by a simulator that was killed is replaced; anything else is kept.
            if (!S_ISLNK(st.st_mode)) {
                error = link + " exists and is not a symbolic link";
                return nullptr;
            }
            // The result goes unchecked: if the old link stays, symlink() below fails and its
            // error is reported.
            unlink(link.c_str());
        }
        if (symlink(line->path().c_str(), link.c_str()) != 0) {
            error = "cannot make the link " + link + ": " + std::strerror(errno);
            return nullptr;
        }
        // Set only once the link exists, so the destructor of a line that failed earlier removes
        // nothing.
        line->link_ = link;
    }
    return line;
}

PtyLine::~PtyLine() {
    removeLink();
}

void PtyLine::close() {
    removeLink();
    pty_.closeMaster();
}

void PtyLine::removeLink() {
    if (link_.empty()) return;
    // Only our own link: another simulator may have taken the name since.
    char target[PATH_MAX];
    // readlink() adds no terminating zero, so the comparison takes the length from n.
    ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<size_t>(n)) == pty_.slavePath())
        unlink(link_.c_str());
    // Makes a second call do nothing, as when the destructor runs after close().
    link_.clear();
}

std::unique_ptr<DeviceLine> DeviceLine::Open(const std::string& device, int baud,
                                             std::string& error) {
    std::unique_ptr<DeviceLine> line(new DeviceLine());
    line->device_ = device;
    platform::TermiosLine& l = line->line_;
    const std::string mode = "baud=" + std::to_string(baud) + " parity=n data=8 stop=1";
    const char* step = nullptr;
    if (!l.openDevice(device)) {
        step = "cannot open";
    } else if (!l.readSettings()) {
        step = "cannot read the settings of";
    } else if (!l.applyMode(mode)) {
        l.abandon();
        error = "unsupported line speed " + std::to_string(baud);
        return nullptr;
    } else if (!l.writeSettings() || !l.setTimeouts()) {
        step = "cannot set raw 8N1 on";
    }
    if (step != nullptr) {
        // The error is read before abandon() below; errno stands in when lastError() is zero.
        error = std::string(step) + " " + device + ": " +
                std::strerror(l.lastError() ? l.lastError() : errno);
        l.abandon();
        return nullptr;
    }
    return line;
}

}  // namespace sim
