#include "tracing/CTracing.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/Clock.h"
#include "tracing/BaseDirectory.h"
#include "tracing/ByteScan.h"
#include "tracing/CardMask.h"
#include "tracing/TraceEscape.h"

namespace {

// The day's file stays open between entries. Outside an operation each line is one write() of
// its own; within one, lines are gathered (see Pending below) and written together. The path is
// looked up again before each entry, within an operation at its start and then at most once per
// kFileCheckMs: when it no longer names the open file (removed or renamed by log rotation, another
// working directory), the file is opened anew, and gets its banner when it is new. Another day is
// another path, seen at once.
int g_logFd = -1;
dev_t g_logDev = 0;
ino_t g_logIno = 0;
std::string g_logPath;
long g_checkedAtMs = 0;
std::atomic<int> g_operations{0};
std::atomic<bool> g_lookUpAgain{false};

long monotonicMs() {
    return static_cast<long>(platform::MonotonicMs());
}

// Whether the open file may be written without looking its path up.
bool trustOpenFile(const std::string& path) {
    if (g_operations.load(std::memory_order_relaxed) == 0) return false;
    // Read first: an exchange on every entry would be a locked instruction on every entry.
    if (g_lookUpAgain.load(std::memory_order_relaxed) &&
        g_lookUpAgain.exchange(false, std::memory_order_relaxed))
        return false;
    return path == g_logPath && monotonicMs() - g_checkedAtMs < tracing::kFileCheckMs;
}

// Whole lines of the operations under way, waiting for the next point where the library writes
// to the line, waits for it, calls the host or returns (tracing::FlushEntries). Guarded by the
// entry mutex; the fatal-signal handler reads it without the mutex, so the bytes sit in a fixed
// buffer and the length is published only once the bytes below it are in place.
struct Pending {
    static constexpr size_t kCapacity = 32 * 1024;
    std::array<char, kCapacity> bytes;
    std::atomic<size_t> length{0};
    std::atomic<int> fd{-1};
};
Pending g_pending;
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read by a signal handler");

}  // namespace

// What the tracer keeps per thread, in one thread_local: an entry fetches it once and hands it
// down, since in a shared library every reading of a thread_local is a call.
struct tracing::TraceThread {
    // The local date and time of one second, worked out once for all the entries of that second.
    struct Second {
        time_t sec = -1;
        char date[16] = {};  // yyyy_mm_dd
        // "\r\ndd/mm hh:mm:ss.": an entry's line up to the milliseconds of its time stamp.
        char head[72] = {};
        size_t headSize = 0;
    };
    // How many operations this thread is inside: only their lines are gathered, and not while
    // a sink is set (it is the host's, and sees every entry as it is traced).
    int operations = 0;
    // The pieces of the line a TraceLine holds on this thread, and the day of its first piece.
    int holdDepth = 0;
    std::string held;
    char heldDate[16] = {};
    Second second;
    // The text of the entry being written, and of a value being masked: kept, so that an entry
    // costs no allocation.
    std::string entry;
    std::string scratch;
    bool inSink = false;
};

namespace {

using tracing::TraceThread;

// Not inlined: where the compiler sees which thread_local the reference names, it computes its
// address again (a call) at each use instead of keeping it.
[[gnu::noinline]] TraceThread& thisThread() {
    thread_local TraceThread thread;
    return thread;
}

bool gathering(const TraceThread& thread, bool sink) {
    return thread.operations > 0 && !sink;
}

// An abort may trace from another thread while an operation runs: the day's file, its path
// and the pending lines are shared. Recursive: a sink may trace.
std::recursive_mutex& entryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

struct FileId {
    dev_t dev;
    ino_t ino;
    off_t size;
    mode_t mode;
    uid_t uid;
};

// Identity, kind, owner and size only. Asking for no time stamps matters: a file whose times
// were read must have them updated precisely at the next write, which makes every append dearer.
bool fileId(int dirFd, const char* path, int flags, FileId& id) {
    struct statx stx {};
    if (statx(dirFd, path, flags, STATX_INO | STATX_SIZE | STATX_TYPE | STATX_UID, &stx) != 0)
        return false;
    id = {makedev(stx.stx_dev_major, stx.stx_dev_minor), static_cast<ino_t>(stx.stx_ino),
          static_cast<off_t>(stx.stx_size), static_cast<mode_t>(stx.stx_mode),
          static_cast<uid_t>(stx.stx_uid)};
    return true;
}

// A day's file that is not a regular file of this process's user is never written: a planted
// symbolic link would have the entries appended to another file, a fifo would block. Told once
// per process on standard error, since the trace itself cannot tell it.
bool g_refusalTold = false;
bool g_writeFailureTold = false;

void tellRefusal(const std::string& path, const char* why) {
    if (g_refusalTold) return;
    g_refusalTold = true;
    fprintf(stderr, "Trace file %s refused: %s. Its trace entries are lost.\n", path.c_str(), why);
}

const char* refusalOfOpen(int error) {
    switch (error) {
        case ELOOP:
            return "a symbolic link";
        case EISDIR:
            return "a directory";
        case ENXIO:
            return "a fifo";  // no reader: opened without waiting for one
        case EWOULDBLOCK:
            return "a fifo or a device";
        default:
            return nullptr;  // missing directory, rights: the entry is lost, as always
    }
}

const char* refusalOf(const FileId& id) {
    if (S_ISFIFO(id.mode)) return "a fifo";
    if (S_ISDIR(id.mode)) return "a directory";
    if (!S_ISREG(id.mode)) return "not a regular file";
    if (id.uid != geteuid()) return "owned by another user";
    return nullptr;
}

// The wall clock of the time stamps and file names.
TraceClock g_clock = nullptr;

void wallTime(struct timespec& ts) {
    if (g_clock != nullptr) {
        g_clock(&ts);
    } else {
        clock_gettime(CLOCK_REALTIME, &ts);
    }
}

const TraceThread::Second& localSecond(TraceThread& thread, time_t sec) {
    TraceThread::Second& cache = thread.second;
    if (cache.sec != sec) {
        struct tm local {};
        localtime_r(&sec, &local);
        strftime(cache.date, sizeof cache.date, "%Y_%m_%d", &local);
        const int n =
            snprintf(cache.head, sizeof cache.head, "\r\n%02d/%02d %02d:%02d:%02d.", local.tm_mday,
                     local.tm_mon + 1, local.tm_hour, local.tm_min, local.tm_sec);
        cache.headSize = std::min(static_cast<size_t>(n), sizeof cache.head - 1);
        cache.sec = sec;
    }
    return cache;
}

// The milliseconds of a time stamp, written by hand.
void putMilliseconds(char* out, const struct timespec& ts) {
    const int ms = static_cast<int>(ts.tv_nsec / 1000000);
    out[0] = static_cast<char>('0' + ms / 100);
    out[1] = static_cast<char>('0' + ms / 10 % 10);
    out[2] = static_cast<char>('0' + ms % 10);
}

// "\r\ndd/mm hh:mm:ss.mmm - ", the start of an entry's line, in one append.
void appendLineHead(std::string& out, const TraceThread::Second& second,
                    const struct timespec& ts) {
    char head[sizeof second.head + 6];
    std::memcpy(head, second.head, second.headSize);
    putMilliseconds(head + second.headSize, ts);
    std::memcpy(head + second.headSize + 3, " - ", 3);
    out.append(head, second.headSize + 6);
}

constexpr const char* kBanner =
    "\n#              VESKA ECR-EFT API"
    "\n#"
    "\n#"
    "\n#     API Version :   1.1.7 _ 27/02/2017 -> 23/10/2017 16:51"
    "\n#     API Firm    :   VESKA"
    "\n#     API Author  :   TORVEL"
    "\n#"
    "\n#"
    "\n"
    "\n";

// The file is a text file of CRLF lines: every line feed written becomes CR LF.
void appendText(std::string& out, std::string_view text) {
    for (;;) {
        size_t lf = text.find('\n');
        if (lf == std::string_view::npos) break;
        out.append(text.data(), lf).append("\r\n", 2);
        text.remove_prefix(lf + 1);
    }
    out.append(text.data(), text.size());
}

// A lost trace line is never an error for the caller; a failed write (a full file system, an
// I/O error) is told once on standard error all the same, since entries are being lost.
void writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && !g_writeFailureTold) {
                g_writeFailureTold = true;
                const int error = errno;
                char path[64] = "the trace file";
                char link[64];
                snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
                ssize_t got = readlink(link, path, sizeof path - 1);
                if (got > 0) path[got] = '\0';
                fprintf(stderr, "Trace file %s cannot be written: %s. Trace entries are lost.\n",
                        path, strerror(error));
            }
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void writeBanner(int fd) {
    static const std::string banner = [] {
        std::string text;
        appendText(text, kBanner);
        return text;
    }();
    writeAll(fd, banner);
}

// Under the entry mutex.
void flushPending() {
    const size_t n = g_pending.length.load(std::memory_order_relaxed);
    if (n == 0) return;
    const int fd = g_pending.fd.load(std::memory_order_relaxed);
    if (fd >= 0) writeAll(fd, std::string_view(g_pending.bytes.data(), n));
    g_pending.length.store(0, std::memory_order_release);
}

// One whole line or more for the file open as fd; written at once unless gather.
void writeLines(int fd, std::string_view bytes, bool gather) {
    if (g_pending.fd.load(std::memory_order_relaxed) != fd) flushPending();
    size_t n = g_pending.length.load(std::memory_order_relaxed);
    if (n + bytes.size() > Pending::kCapacity) {
        flushPending();
        n = 0;
        if (bytes.size() > Pending::kCapacity) {
            writeAll(fd, bytes);
            return;
        }
    }
    g_pending.fd.store(fd, std::memory_order_relaxed);
    std::memcpy(g_pending.bytes.data() + n, bytes.data(), bytes.size());
    g_pending.length.store(n + bytes.size(), std::memory_order_release);
    // Alone or with the lines before it, still one write.
    if (!gather) flushPending();
}

// A crash loses nothing traced: the pending lines are written (write() is async-signal-safe),
// then the signal goes on to whoever had it before, with its own information and context.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
struct sigaction g_previous[std::size(kFatalSignals)];

void onFatalSignal(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    size_t n = g_pending.length.load(std::memory_order_acquire);
    const int fd = g_pending.fd.load(std::memory_order_relaxed);
    if (n > 0 && fd >= 0) {
        const char* p = g_pending.bytes.data();
        size_t left = n;
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            p += w;
            left -= static_cast<size_t>(w);
        }
        // A handler that carries on (a runtime that turns the fault into an exception) must
        // not have them written twice.
        g_pending.length.compare_exchange_strong(n, 0);
    }
    errno = savedErrno;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] != sig) continue;
        const struct sigaction& previous = g_previous[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(sig, info, context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(sig);
        } else {
            // Delivered again when this handler returns, with the action it had before.
            sigaction(sig, &previous, nullptr);
            raise(sig);
        }
        return;
    }
}

void flushAtExit() {
    std::lock_guard<std::recursive_mutex> lock(entryMutex());
    flushPending();
}

// Once per process, before the first line is gathered.
void installFlushPoints() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
            struct sigaction action {};
            action.sa_sigaction = onFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(kFatalSignals[i], &action, &g_previous[i]);
        }
        std::atexit(flushAtExit);
        // A child has the parent's pending lines in its copy: they are the parent's to write.
        pthread_atfork(nullptr, nullptr, [] { g_pending.length.store(0); });
    });
}

// Fewer digits cannot make a card number.
constexpr size_t kCardDigits = 13;

bool mayHoldCardNumber(std::string_view text) {
    return tracing::scan::HasDigits(text, kCardDigits);
}

// A value from outside: card numbers masked (unless the caller masked it along its structure),
// then control characters escaped, so that it can neither forge an entry nor show a card number.
void appendOutside(TraceThread& thread, std::string_view text, bool masked) {
    if (text.empty()) return;
    if (!masked && tracing::scan::IsPlain(text, kCardDigits)) {
        thread.entry.append(text.data(), text.size());
        return;
    }
    if (!masked && mayHoldCardNumber(text)) {
        thread.scratch.assign(text.data(), text.size());
        tracing::MaskCardNumbersInPlace(thread.scratch);
        text = thread.scratch;
    }
    tracing::AppendEscaped(thread.entry, text);
}

// The library's own text: its line feeds are line breaks. Values that callers joined to it are
// masked and escaped all the same.
void appendOwn(TraceThread& thread, std::string_view text) {
    if (tracing::scan::IsPlain(text, kCardDigits)) {
        thread.entry.append(text.data(), text.size());
        return;
    }
    if (mayHoldCardNumber(text)) {
        thread.scratch.assign(text.data(), text.size());
        tracing::MaskCardNumbersInPlace(thread.scratch);
        text = thread.scratch;
    }
    tracing::AppendEscaped(thread.entry, text, true);
}

}  // namespace

void SetTraceClock(TraceClock clock) {
    g_clock = clock;
}

namespace {

std::mutex g_sinkMutex;
std::atomic<bool> g_sinkSet{false};
TraceSink g_sink = nullptr;
void* g_sinkUser = nullptr;

// A copy: an entry the sink traces itself reuses the entry buffer.
void toSink(TraceThread& thread, short level, const std::string& text) {
    if (thread.inSink) return;
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink == nullptr) return;
    thread.inSink = true;
    g_sink(g_sinkUser, level, text);
    thread.inSink = false;
}

}  // namespace

void SetTraceSink(TraceSink sink, void* user) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink;
    g_sinkUser = user;
    g_sinkSet.store(sink != nullptr, std::memory_order_release);
}

CTracing* g_tracer = new CTracing();

void ReplaceTracer(CTracing* tracer) {
    CTracing* old = g_tracer;
    g_tracer = tracer;
    if (old != tracer) delete old;
}

CTracing::CTracing() : logDir("Log/"), traceMode(1) {}

CTracing::~CTracing() = default;

void CTracing::SetTraceMode(short mode) {
    traceMode = mode <= 0 ? 1 : mode;
}

std::string CTracing::GetDate() {
    struct timespec ts {};
    wallTime(ts);
    return localSecond(thisThread(), ts.tv_sec).date;
}

std::string CTracing::GetTimeStamp() {
    struct timespec ts {};
    wallTime(ts);
    const TraceThread::Second& second = localSecond(thisThread(), ts.tv_sec);
    // Without the line break before it.
    std::string stamp(second.head + 2, second.headSize - 2);
    char ms[3];
    putMilliseconds(ms, ts);
    return stamp.append(ms, sizeof ms);
}

int CTracing::OpenLogFile() {
    struct timespec ts {};
    wallTime(ts);
    return openDay(localSecond(thisThread(), ts.tv_sec).date);
}

int CTracing::openDay(const char (&date)[16]) {
    const unsigned base = tracing::BaseDirectoryVersion();
    // Both arrays whole: bytes after the end of a date at worst build the same path again.
    if (base != pathBase || std::memcmp(date, pathDate, sizeof pathDate) != 0) {
        logFilePath.assign(tracing::LogDirectoryPath(logDir)).append(date).append(".log");
        std::memcpy(pathDate, date, sizeof pathDate);
        pathBase = base;
    }
    FileId id{};
    if (g_logFd >= 0) {
        if (trustOpenFile(logFilePath)) return 0;
        // What is pending belongs to the open file, and counts in its size.
        flushPending();
        g_checkedAtMs = monotonicMs();
        if (fileId(AT_FDCWD, logFilePath.c_str(), AT_SYMLINK_NOFOLLOW, id) && id.dev == g_logDev &&
            id.ino == g_logIno) {
            // The size as found, as if the file had just been opened.
            if (id.size < 10) writeBanner(g_logFd);
            return 0;
        }
        CloseLogFile();
    }
    // O_APPEND: other processes may append to the same day's file at the same time.
    // O_NOFOLLOW and O_NONBLOCK: a planted link or fifo is refused, never followed or waited on.
    // Card data and the shop's dialogue are in the file: not for every user of the machine.
    int fd = ::open(logFilePath.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                    0640);
    if (fd < 0) {
        if (const char* why = refusalOfOpen(errno)) tellRefusal(logFilePath, why);
        return -1;
    }
    if (!fileId(fd, "", AT_EMPTY_PATH, id)) {
        ::close(fd);
        return -1;
    }
    if (const char* why = refusalOf(id)) {
        ::close(fd);
        tellRefusal(logFilePath, why);
        return -1;
    }
    g_logFd = fd;
    g_logDev = id.dev;
    g_logIno = id.ino;
    g_logPath = logFilePath;
    g_checkedAtMs = monotonicMs();
    g_lookUpAgain.store(false, std::memory_order_relaxed);  // just looked up
    if (id.size < 10) writeBanner(fd);
    return 0;
}

int CTracing::CloseLogFile() {
    std::lock_guard<std::recursive_mutex> lock(entryMutex());
    if (g_logFd < 0) return -1;
    flushPending();
    ::close(g_logFd);
    g_logFd = -1;
    return 0;
}

void CTracing::writeEntry(std::string_view prefix, std::string_view message,
                          std::string_view detail, bool newLine, bool detailMasked, short level) {
    std::lock_guard<std::recursive_mutex> lock(entryMutex());
    TraceThread& thread = thisThread();
    // One reading of the clock: the entry's time stamp and its file's day always agree.
    struct timespec ts {};
    wallTime(ts);
    const TraceThread::Second& second = localSecond(thread, ts.tv_sec);
    const bool hold = thread.holdDepth > 0;
    // A held line is written to the file of the day of its first piece, when it is released.
    const bool toFile = hold || openDay(second.date) == 0;
    const bool sink = g_sinkSet.load(std::memory_order_acquire);
    if (!toFile && !sink) return;
    std::string& entry = thread.entry;
    entry.clear();
    entry.reserve(32 + prefix.size() + message.size() + detail.size());
    size_t textStart = 0;
    if (newLine) {
        appendLineHead(entry, second, ts);
        textStart = entry.size();
        if (traceMode & 4) appendOwn(thread, prefix);
        appendOwn(thread, message);
    } else {
        appendOutside(thread, message, detailMasked);
    }
    appendOutside(thread, detail, detailMasked);
    if (hold) {
        // A new line in the same hold: the line before it is complete.
        if (newLine) writeHeld(thread);
        if (thread.held.empty()) std::memcpy(thread.heldDate, second.date, sizeof thread.heldDate);
        thread.held.append(entry);
    } else if (toFile) {
        writeLines(g_logFd, entry, gathering(thread, sink));
    }
    // The sink sees the entry as the file has it, without the line break and the time stamp.
    if (sink) toSink(thread, level, entry.substr(textStart));
}

void CTracing::Trace(std::string_view prefix, std::string_view message, std::string_view detail,
                     short level) {
    if (!Enabled(level)) return;
    writeEntry(prefix, message, detail, true, false, level);
}

void CTracing::TraceMasked(std::string_view prefix, std::string_view message,
                           std::string_view detail, short level) {
    if (!Enabled(level)) return;
    writeEntry(prefix, message, detail, true, true, level);
}

void CTracing::Trace(std::string_view prefix, std::string_view message, short level) {
    if (!Enabled(level)) return;
    writeEntry(prefix, message, {}, true, false, level);
}

void CTracing::Trace(std::string_view message, short level) {
    if (!Enabled(level)) return;
    writeEntry({}, message, {}, true, false, level);
}

void CTracing::TraceRaw(std::string_view text, short level) {
    if (!Enabled(level)) return;
    writeEntry({}, text, {}, false, false, level);
}

void CTracing::TraceRawMasked(std::string_view text, short level) {
    if (!Enabled(level)) return;
    writeEntry({}, text, {}, false, true, level);
}

void CTracing::writeHeld(TraceThread& thread) {
    if (thread.held.empty()) return;
    std::lock_guard<std::recursive_mutex> lock(entryMutex());
    if (openDay(thread.heldDate) == 0)
        writeLines(g_logFd, thread.held,
                   gathering(thread, g_sinkSet.load(std::memory_order_acquire)));
    thread.held.clear();
}

namespace tracing {

void HoldLines() {
    ++thisThread().holdDepth;
}

void ReleaseLines() {
    TraceThread& thread = thisThread();
    if (--thread.holdDepth == 0) g_tracer->writeHeld(thread);
}

void BeginOperation() {
    installFlushPoints();
    ++thisThread().operations;
    g_operations.fetch_add(1, std::memory_order_relaxed);
    g_lookUpAgain.store(true, std::memory_order_relaxed);
}

void EndOperation() {
    FlushEntries();
    --thisThread().operations;
    g_operations.fetch_sub(1, std::memory_order_relaxed);
}

void FlushEntries() {
    if (g_pending.length.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::recursive_mutex> lock(entryMutex());
    flushPending();
}

}  // namespace tracing
