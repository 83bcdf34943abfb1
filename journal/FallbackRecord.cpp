/*
 * Keeps rows as escaped, tab-separated lines in a file beside the database, named after the
 * process that writes it. Append opens that file on first use, adds one line and, when the disk is
 * full, deletes the reserve file and tries once more. Beside finds such files by name and Read
 * turns their lines back into fields. Merged deletes the process's own file once its rows are
 * elsewhere, while Abandon lets go of it and leaves it on the disk.
 */
#include "journal/FallbackRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(_WIN32)
#include <io.h>
// MinGW's C runtime: no links to refuse, no descriptors inherited by a program started later,
// no folder to open; a file's data reaches the disk with _commit.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
namespace {
int lstat(const char* path, struct stat* st) {
    return stat(path, st);
}
int fsync(int fd) {
    return _commit(fd);
}
int fdatasync(int fd) {
    return _commit(fd);
}
// Returns 0 on success, as posix_fallocate does. A long has 32 bits here, ample for the 65536
// bytes Reserve asks for.
int posix_fallocate(int fd, off_t offset, off_t length) {
    return _chsize(fd, static_cast<long>(offset + length));
}
}  // namespace
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "journal/Timestamps.h"

namespace journal {

namespace {

// PathFor builds names with it and Beside searches by it: if it changes, records already on the
// disk are no longer found.
constexpr const char* kInfix = ".fallback-";
constexpr const char* kReserveSuffix = ".reserve";
constexpr off_t kReserveBytes = 64 * 1024;

// Fields are separated by tabs; a tab, a line feed, a carriage return or a backslash inside
// one is escaped, so that a line is one row.
void appendEscaped(std::string& line, const std::string& field) {
    for (char c : field) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += c;
        }
    }
}

// Undoes appendEscaped: a backslash followed by t becomes a tab again, and a doubled one a single
// backslash, because an unknown escape yields its second character. There is always at least one
// field, so an empty line gives one empty field; a lone backslash at the end is kept.
FallbackRecord::Fields split(const std::string& line) {
    FallbackRecord::Fields fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// "a/j.db" gives "a", "/j.db" gives "/" and a bare "j.db" gives ".", so the result can always be
// opened as a folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
#if defined(_WIN32)
        const auto n = write(fd, data.data() + done, static_cast<unsigned>(data.size() - done));
#else
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
#endif
        // A signal before any byte went out is no failure. A short write moves done forward and
        // the loop sends the rest; a write of 0 bytes counts as failure, or the loop might never
        // end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string FallbackRecord::PathFor(const std::string& database, const ProcessIdentity& self) {
    return database + kInfix + Decimal(static_cast<long long>(self.pid)) + "-" +
           Decimal(static_cast<long long>(self.startTicks));
}

// For "j.db", the name "j.db.fallback-12-345" gives pid 12 and start ticks 345. Its path comes
// back as "./j.db.fallback-12-345", which differs from PathFor's text for the same file, so tell
// records apart by writer. A folder that cannot be opened gives an empty list.
std::vector<FallbackRecord::Found> FallbackRecord::Beside(const std::string& database) {
    std::vector<Found> found;
    const std::string folder = folderOf(database);
    const std::string prefix = nameOf(database) + kInfix;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (struct dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == std::string::npos) continue;
        Found f;
        f.path = folder + "/" + name;
        f.writer.pid = std::atoll(rest.substr(0, dash).c_str());
        f.writer.startTicks = std::atoll(rest.substr(dash + 1).c_str());
        found.push_back(std::move(f));
    }
    closedir(dir);
    return found;
}

// A file that cannot be opened gives no rows, just as an empty one does.
std::vector<FallbackRecord::Fields> FallbackRecord::Read(const std::string& path) {
    std::vector<Fields> rows;
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t from = 0;
    // A line without its line feed was cut by a kill or a full disk: it is no row.
    for (size_t end = all.find('\n'); end != std::string::npos; end = all.find('\n', from)) {
        rows.push_back(split(all.substr(from, end - from)));
        from = end + 1;
    }
    return rows;
}

void FallbackRecord::Reserve(const std::string& database) {
    const std::string path = database + kReserveSuffix;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return;
    // O_EXCL lets one process make the file when several try at once; the others return here.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const bool kept = posix_fallocate(fd, 0, kReserveBytes) == 0;
    close(fd);
    // A reserve without its space would free nothing when deleted, and its presence would stop
    // later calls from trying again.
    if (!kept) unlink(path.c_str());
}

FallbackRecord::~FallbackRecord() {
    if (fd_ >= 0) close(fd_);
}

bool FallbackRecord::openFor(const std::string& database, const ProcessIdentity& self,
                             std::string* why) {
    const std::string path = PathFor(database, self);
    // The open descriptor serves as long as database and process stay the same; a change of either
    // moves on to another file.
    if (fd_ >= 0 && path == path_) return true;
    if (fd_ >= 0) close(fd_);
    path_ = path;
    fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        *why = std::string("cannot make ") + path + ": " + std::strerror(errno);
        return false;
    }
    // The folder's entry of a new file reaches the disk with the file's first flushed line.
    return true;
}

bool FallbackRecord::Append(const std::string& database, const ProcessIdentity& self,
                            const Fields& fields, bool flush, std::string* why) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        appendEscaped(line, fields[i]);
    }
    line += '\n';
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!openFor(database, self, why)) {
            if (errno != ENOSPC || attempt > 0) return false;
            unlink((database + kReserveSuffix).c_str());
            continue;
        }
        // The length before the write, to which the file is cut back if the line or its flush
        // fails.
        const off_t before = lseek(fd_, 0, SEEK_END);
        if (writeAll(fd_, line) && (!flush || fdatasync(fd_) == 0)) {
            if (flush && !pending_) {
                // A new record's name must survive a power cut too.
                const int dir =
                    open(folderOf(database).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dir >= 0) {
                    fsync(dir);
                    close(dir);
                }
            }
            pending_ = true;
            return true;
        }
        // Saved at once, since ftruncate can overwrite errno and the full-disk test below needs
        // the code of the write or flush.
        const int error = errno;
        // A line cut short by the full disk is taken back: the next one starts clean.
        if (before >= 0 && ftruncate(fd_, before) != 0) {
        }
        *why = std::string("cannot write ") + path_ + ": " + std::strerror(error);
        if (error != ENOSPC || attempt > 0) return false;
        // The disk is full: the space kept for this moment is given to the record.
        unlink((database + kReserveSuffix).c_str());
    }
    return false;
}

// Call it only when every line is in the database, as the file is deleted. path_ stays, but with
// fd_ at -1 the next Append makes a new file.
void FallbackRecord::Merged() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) unlink(path_.c_str());
    pending_ = false;
}

void FallbackRecord::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // With no path left, a later Merged in the child cannot delete the parent's record.
    path_.clear();
    pending_ = false;
}

}  // namespace journal
