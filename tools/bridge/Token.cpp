/*
 * Supplies the bridge's bearer token and compares texts against it. LoadOrCreateToken() first
 * tries to open the file; when it is absent, it creates it with a random token, otherwise it
 * checks type and permissions before reading. Failures are thrown as TokenError, with the
 * descriptor closed first.
 */
#include "tools/bridge/Token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bridge {

namespace {

std::string randomToken() {
    unsigned char bytes[32];
    size_t got = 0;
    // getrandom() may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from what it has.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno != EINTR) throw TokenError(std::string("getrandom: ") + strerror(errno));
        if (n > 0) got += static_cast<size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first: the byte 0xAF becomes "af", and 32 bytes become 64 characters.
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

std::string trimmed(std::string text) {
    const size_t end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    // For blank text the search gives npos, which min() turns into the size, so substr() returns
    // "" instead of throwing.
    return text.substr(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
}

}  // namespace

std::string LoadOrCreateToken(const std::string& path, bool* created) {
    if (created != nullptr) *created = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes creation fail if another process made the file since the first open, so its
        // token is not overwritten.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw TokenError(path + ": cannot be made: " + strerror(errno));
        const std::string token = randomToken();
        const std::string line = token + "\n";
        // Whatever the umask said.
        const bool ok = fchmod(fd, 0600) == 0 &&
                        write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                        fsync(fd) == 0;
        close(fd);
        if (!ok) {
            // Removed so that the next start does not find a partial token.
            unlink(path.c_str());
            throw TokenError(path + ": cannot be written");
        }
        if (created != nullptr) *created = true;
        return token;
    }
    if (fd < 0) throw TokenError(path + ": cannot be read: " + strerror(errno));
    struct stat st {};
    // Asked of the open descriptor rather than the path, so the file checked is the file read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw TokenError(path + ": not a regular file");
    }
    // Mode 0644 is refused for its last digit; 0640 passes.
    if ((st.st_mode & 0007) != 0) {
        close(fd);
        throw TokenError(path + ": others may read it; chmod o-rwx " + path);
    }
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    const std::string token = trimmed(text);
    if (token.size() < 16) throw TokenError(path + ": the token has fewer than 16 characters");
    return token;
}

bool SameSecret(std::string_view a, std::string_view b) {
    // The length is no secret (every token made here has 64 characters); the bytes are.
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    const size_t n = std::min(a.size(), b.size());
    // Collects the XOR of each pair of bytes, so it is 0 only if all were equal. volatile keeps
    // the compiler from ending the loop early.
    volatile unsigned char acc = 0;
    for (size_t i = 0; i < n; ++i) acc = static_cast<unsigned char>(acc | (a[i] ^ b[i]));
    return (differ | acc) == 0;
}

}  // namespace bridge
