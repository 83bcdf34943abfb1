#include "tracing/CTracing.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/sysmacros.h>
#endif
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/Clock.h"
#include "tracing/BaseDirectory.h"
#include "tracing/ByteScan.h"
#include "tracing/CardMask.h"
#include "tracing/ReadOnlyText.h"
#include "tracing/TraceEscape.h"
#if defined(_WIN32)
#include "tracing/win32/TraceFile.h"
#endif

namespace {

// The day's file stays open between entries. Outside an operation each line is one write() of
// its own; within one, lines are gathered (see Staging below) and written together. Outside
// operations the path is looked up again before each entry; within them at most once per
// kFileCheckMs, across operations: when it no longer names the open file (removed or renamed by
// log rotation, another working directory), the file is opened anew, and gets its banner when it
// is new. Another day is another path, seen at once. All of it under the entry mutex.
std::atomic<int> g_logFd{-1};  // read by the signal handler
#if defined(_WIN32)
using namespace tracing::win32;
uint64_t g_logDev = 0;
uint64_t g_logIno = 0;
#else
dev_t g_logDev = 0;
ino_t g_logIno = 0;
#endif
std::string g_logPath;
long g_checkedAtMs = 0;
std::atomic<int> g_operations{0};
// Changes whenever the open file does: a thread's gathered lines were routed to the file of one
// generation, and take the slow way again once it is another.
std::atomic<unsigned> g_fileGeneration{0};

long monotonicMs() {
    return static_cast<long>(platform::MonotonicMs());
}

// A clock good to a few milliseconds, read without a system call: enough to tell when the
// trust in the open file runs out.
long coarseMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Whether the open file may be written without looking its path up.
bool trustOpenFile(const std::string& path) {
    if (g_operations.load(std::memory_order_relaxed) == 0) return false;
    return path == g_logPath && monotonicMs() - g_checkedAtMs < tracing::kFileCheckMs;
}

// The lines one thread gathers within its operations, waiting for its next flush point
// (tracing::FlushEntries). The thread appends whole lines to its room without the entry mutex and
// then publishes their end; everything else (writing them, emptying the buffer) happens under
// the mutex, on this thread or another (a file about to be closed, a line written at once,
// exit), or in the fatal-signal handler, which writes what is published and not yet written.
// The buffer's room is reserved once and never outgrown, so its bytes never move.
}  // namespace

struct tracing::Staging {
    static constexpr size_t kCapacity = 32 * 1024;
    std::atomic<bool> claimed{false};
    char* base = nullptr;  // kCapacity bytes, made once
    size_t size = 0;       // the owner's end of what it has built
    std::atomic<size_t> published{0};
    std::atomic<size_t> written{0};
    // Where its lines go without asking: the file generation and day they were routed to, and
    // when the open file was last looked up for them.
    unsigned generation = ~0u;
    char date[16] = {};
    unsigned baseDir = 0;
    long checkedAtMs = 0;
};
static_assert(std::atomic<size_t>::is_always_lock_free, "read by a signal handler");

namespace {

using tracing::Staging;

// How many threads have gathered lines not yet written: a flush point with none costs no look-up
// of the thread's own state.
std::atomic<int> g_threadsGathered{0};

// One per thread that gathers; kept for the process's whole life (a signal handler may read
// them at any time, exit included), and reused by later threads.
constexpr size_t kStagings = 64;
Staging* stagings() {
    static Staging* const pool = new Staging[kStagings];
    return pool;
}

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
    std::string escaped;
    // Whether a literal of the library's own needs escaping or masking, as found the last time.
    struct Verdict {
        const char* text = nullptr;
        size_t size = 0;
        bool plain = false;
    };
    static constexpr size_t kVerdicts = 64;
    Verdict verdicts[kVerdicts];
    bool inSink = false;
    // "[name] ": the terminal whose work this thread traces now ("" for an unnamed one).
    std::string terminal;
    // This thread's gathered lines; nullptr until it first gathers (or when every one is taken,
    // and its lines are written at once).
    Staging* staging = nullptr;
    bool stagingTried = false;
    ~TraceThread();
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
// and the gathered lines are shared. Never held while a sink runs (a sink may trace).
std::mutex& entryMutex() {
    static std::mutex mutex;
    return mutex;
}

#if !defined(_WIN32)
struct FileId {
    dev_t dev;
    ino_t ino;
    off_t size;
    mode_t mode;
    uid_t uid;
    nlink_t links;
};

// Identity, kind, owner and size only. Asking for no time stamps matters: a file whose times
// were read must have them updated precisely at the next write, which makes every append dearer.
bool fileId(int dirFd, const char* path, int flags, FileId& id) {
    struct statx stx {};
    if (statx(dirFd, path, flags, STATX_INO | STATX_SIZE | STATX_TYPE | STATX_UID | STATX_NLINK,
              &stx) != 0)
        return false;
    id = {makedev(stx.stx_dev_major, stx.stx_dev_minor),
          static_cast<ino_t>(stx.stx_ino),
          static_cast<off_t>(stx.stx_size),
          static_cast<mode_t>(stx.stx_mode),
          static_cast<uid_t>(stx.stx_uid),
          static_cast<nlink_t>(stx.stx_nlink)};
    return true;
}
#endif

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

#if defined(_WIN32)
// Windows' files have no owner of this kind: their ACLs decide (see docs/windows.md).
const char* refusalOf(const FileId& id) {
    return RefusalOf(id);
}
#else
const char* refusalOf(const FileId& id) {
    if (S_ISFIFO(id.mode)) return "a fifo";
    if (S_ISDIR(id.mode)) return "a directory";
    if (!S_ISREG(id.mode)) return "not a regular file";
    if (id.uid != geteuid()) return "owned by another user";
    // Another name of the same file elsewhere: the entries would be appended to that file too.
    if (id.links > 1) return "a file with more than one hard link";
    return nullptr;
}

// The folder of the day's files, as the library names it: a symbolic link in its place would
// have the files made wherever it points.
const char* refusalOfFolder(const std::string& filePath) {
    const size_t slash = filePath.rfind('/');
    if (slash == std::string::npos || slash == 0) return nullptr;
    struct stat st {};
    if (lstat(filePath.substr(0, slash).c_str(), &st) != 0) return nullptr;
    return S_ISLNK(st.st_mode) ? "its folder is a symbolic link" : nullptr;
}
#endif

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
template <typename Text>
void appendLineHead(Text& out, const TraceThread::Second& second, const struct timespec& ts) {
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
#if defined(_WIN32)
                if (!PathOf(fd, path, sizeof path)) std::strcpy(path, "the trace file");
#else
                char link[64];
                snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
                ssize_t got = readlink(link, path, sizeof path - 1);
                if (got > 0) path[got] = '\0';
#endif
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

// Under the entry mutex: what a thread has published and not yet written goes to the open file.
void writeStaged(Staging& st) {
    const size_t n = st.published.load(std::memory_order_acquire);
    const size_t w = st.written.load(std::memory_order_relaxed);
    if (n <= w) return;
    if (g_logFd >= 0) writeAll(g_logFd, std::string_view(st.base + w, n - w));
    st.written.store(n, std::memory_order_relaxed);
}

// Under the entry mutex, on the staging's own thread: written, and its room free again. The
// published end goes back first, so that the signal handler never sees written bytes again.
void flushOwn(Staging& st) {
    if (st.size == 0) return;
    writeStaged(st);
    st.published.store(0, std::memory_order_release);
    st.written.store(0, std::memory_order_relaxed);
    st.size = 0;
    g_threadsGathered.fetch_sub(1, std::memory_order_relaxed);
}

// Under the entry mutex: every thread's published lines, before the file changes or a line is
// written at once, so that lines reach each file in the order they were traced.
void flushAllStaged() {
    Staging* pool = stagings();
    for (size_t i = 0; i < kStagings; ++i)
        if (pool[i].published.load(std::memory_order_acquire) >
            pool[i].written.load(std::memory_order_relaxed))
            writeStaged(pool[i]);
}

#if defined(_WIN32)
// A crash loses nothing traced: an exception that no handler takes has the pending lines
// written, then goes on to the filter that was there before.
void flushOnCrash() {
    const int fd = g_logFd;
    Staging* pool = stagings();
    for (size_t s = 0; s < kStagings && fd >= 0; ++s) {
        Staging& st = pool[s];
        size_t w = st.written.load(std::memory_order_relaxed);
        const size_t n = st.published.load(std::memory_order_acquire);
        if (n <= w) continue;
        WriteRaw(fd, st.base + w, n - w);
        st.written.compare_exchange_strong(w, n);
    }
}
#else
// A crash loses nothing traced: the pending lines are written (write() is async-signal-safe),
// then the signal goes on to whoever had it before, with its own information and context.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
struct sigaction g_previous[std::size(kFatalSignals)];

void onFatalSignal(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const int fd = g_logFd;
    Staging* pool = stagings();
    for (size_t s = 0; s < kStagings && fd >= 0; ++s) {
        Staging& st = pool[s];
        size_t w = st.written.load(std::memory_order_relaxed);
        const size_t n = st.published.load(std::memory_order_acquire);
        if (n <= w) continue;
        const char* p = st.base + w;
        size_t left = n - w;
        while (left > 0) {
            ssize_t r = ::write(fd, p, left);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            p += r;
            left -= static_cast<size_t>(r);
        }
        // A handler that carries on (a runtime that turns the fault into an exception) must
        // not have them written twice.
        st.written.compare_exchange_strong(w, n);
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
#endif

void flushAtExit() {
    std::lock_guard<std::mutex> lock(entryMutex());
    flushAllStaged();
}

// Once per process, before the first line is gathered.
void installFlushPoints() {
    static std::once_flag once;
    std::call_once(once, [] {
        stagings();  // made here, never in the signal handler
#if defined(_WIN32)
        InstallCrashFlush(flushOnCrash);
        std::atexit(flushAtExit);
#else
        for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
            struct sigaction action {};
            action.sa_sigaction = onFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(kFatalSignals[i], &action, &g_previous[i]);
        }
        std::atexit(flushAtExit);
        // A child has the parent's gathered lines in its copy: they are the parent's to write.
        pthread_atfork(nullptr, nullptr, [] {
            Staging* pool = stagings();
            for (size_t i = 0; i < kStagings; ++i) pool[i].written.store(pool[i].published.load());
        });
#endif
    });
}

// Fewer digits cannot make a card number.
constexpr size_t kCardDigits = 13;

bool mayHoldCardNumber(std::string_view text) {
    return tracing::scan::HasDigits(text, kCardDigits);
}

// Where an entry's text is built: a string (a held line, a line written at once) or the room of
// a thread's gathered lines, which has been checked to have space for it.
class Out {
  public:
    explicit Out(std::string& text) : str(&text) {}
    explicit Out(char* room, size_t size) : raw(room), n(size) {}
    void append(const char* p, size_t k) {
        if (str != nullptr) {
            str->append(p, k);
        } else if (k != 0) {  // an empty text may come as a null pointer
            std::memcpy(raw + n, p, k);
            n += k;
        }
    }
    size_t size() const { return str != nullptr ? str->size() : n; }
    // Escaped text: straight into a string, through the thread's buffer into the room.
    void appendEscaped(std::string& buffer, std::string_view text, bool own) {
        if (str != nullptr) {
            tracing::AppendEscaped(*str, text, own);
            return;
        }
        buffer.clear();
        tracing::AppendEscaped(buffer, text, own);
        append(buffer.data(), buffer.size());
    }

  private:
    std::string* str = nullptr;
    char* raw = nullptr;
    size_t n = 0;
};

// A value from outside: card numbers masked (unless the caller masked it along its structure),
// then control characters escaped, so that it can neither forge an entry nor show a card number.
void appendOutside(TraceThread& thread, Out& out, std::string_view text, bool masked) {
    if (text.empty()) return;
    if (masked ? !tracing::NeedsEscape(text) : tracing::scan::IsPlain(text, kCardDigits)) {
        out.append(text.data(), text.size());
        return;
    }
    if (!masked && mayHoldCardNumber(text)) {
        thread.scratch.assign(text.data(), text.size());
        tracing::MaskCardNumbersInPlace(thread.scratch);
        text = thread.scratch;
    }
    out.appendEscaped(thread.escaped, text, false);
}

// The library's own text: its line feeds are line breaks. Values that callers joined to it are
// masked and escaped all the same.
bool ownIsPlain(TraceThread& thread, std::string_view text) {
    if (text.empty()) return true;
    if (!tracing::IsReadOnlyText(text.data(), text.size()))
        return tracing::scan::IsPlain(text, kCardDigits);
    // A literal of the library's: its verdict is kept, by its place and length.
    const auto at = reinterpret_cast<uintptr_t>(text.data());
    TraceThread::Verdict& v =
        thread.verdicts[((at >> 3) ^ (at >> 11) ^ text.size()) % TraceThread::kVerdicts];
    if (v.text != text.data() || v.size != text.size()) {
        v.text = text.data();
        v.size = text.size();
        v.plain = tracing::scan::IsPlain(text, kCardDigits);
    }
    return v.plain;
}

void appendOwn(TraceThread& thread, Out& out, std::string_view text) {
    if (ownIsPlain(thread, text)) {
        out.append(text.data(), text.size());
        return;
    }
    if (mayHoldCardNumber(text)) {
        thread.scratch.assign(text.data(), text.size());
        tracing::MaskCardNumbersInPlace(thread.scratch);
        text = thread.scratch;
    }
    out.appendEscaped(thread.escaped, text, true);
}

// At most what an entry's text becomes in the file: an escape is four characters for one.
constexpr size_t kHeadRoom = 40;
size_t mostBytes(size_t textBytes) {
    return kHeadRoom + 4 * textBytes;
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

// A copy: an entry the sink traces itself reuses the entry buffer. The sink runs with no lock
// of the library held: it may wait for a thread that is tracing, or cancelling, meanwhile.
void toSink(TraceThread& thread, short level, const std::string& text) {
    if (thread.inSink) return;
    TraceSink sink = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
        user = g_sinkUser;
    }
    if (sink == nullptr) return;
    thread.inSink = true;
    sink(user, level, text);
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
    std::lock_guard<std::mutex> lock(entryMutex());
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
        // What is gathered belongs to the open file, and counts in its size.
        flushAllStaged();
        g_checkedAtMs = monotonicMs();
        if (fileId(AT_FDCWD, logFilePath.c_str(), AT_SYMLINK_NOFOLLOW, id) && id.dev == g_logDev &&
            id.ino == g_logIno) {
            // The size as found, as if the file had just been opened.
            if (id.size < 10) writeBanner(g_logFd);
            return 0;
        }
        closeLocked();
    }
    // O_APPEND: other processes may append to the same day's file at the same time.
    // O_NOFOLLOW and O_NONBLOCK: a planted link or fifo is refused, never followed or waited on.
    // Card data and the shop's dialogue are in the file: not for every user of the machine.
#if defined(_WIN32)
    // No reparse point followed, only a disk file, shared for a rotation (tracing/win32/).
    int fd = OpenForAppend(logFilePath);
#else
    if (const char* why = refusalOfFolder(logFilePath)) {
        tellRefusal(logFilePath, why);
        return -1;
    }
    int fd = ::open(logFilePath.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                    0640);
#endif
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
    g_fileGeneration.fetch_add(1, std::memory_order_relaxed);
    g_logDev = id.dev;
    g_logIno = id.ino;
    g_logPath = logFilePath;
    g_checkedAtMs = monotonicMs();
    if (id.size < 10) writeBanner(fd);
    return 0;
}

void CTracing::closeLocked() {
    flushAllStaged();
    ::close(g_logFd);
    g_logFd = -1;
    g_fileGeneration.fetch_add(1, std::memory_order_relaxed);
}

int CTracing::CloseLogFile() {
    std::lock_guard<std::mutex> lock(entryMutex());
    if (g_logFd < 0) return -1;
    closeLocked();
    return 0;
}

namespace {

// The thread's own room for gathered lines: a free one taken at its first gathered line.
Staging* stagingOf(TraceThread& thread) {
    if (thread.staging != nullptr || thread.stagingTried) return thread.staging;
    thread.stagingTried = true;
    Staging* pool = stagings();
    for (size_t i = 0; i < kStagings; ++i) {
        bool expected = false;
        if (pool[i].claimed.compare_exchange_strong(expected, true)) {
            Staging& st = pool[i];
            if (st.base == nullptr) st.base = new char[Staging::kCapacity];
            thread.staging = &st;
            break;
        }
    }
    return thread.staging;
}

}  // namespace

tracing::TraceThread::~TraceThread() {
    if (staging == nullptr) return;
    std::lock_guard<std::mutex> lock(entryMutex());
    flushOwn(*staging);
    staging->generation = ~0u;
    staging->claimed.store(false);
}

// Whether this thread's gathered lines may go to the open file for this day without the entry
// mutex: the file is the one they were routed to, the day the same, the trust still running.
bool CTracing::routed(tracing::Staging& st, const char (&date)[16]) {
    if (st.generation == g_fileGeneration.load(std::memory_order_relaxed) &&
        std::memcmp(st.date, date, sizeof st.date) == 0 &&
        st.baseDir == tracing::BaseDirectoryVersion() &&
        coarseMs() - st.checkedAtMs < tracing::kFileCheckMs)
        return true;
    std::lock_guard<std::mutex> lock(entryMutex());
    // What is gathered belongs to the file it was routed to.
    flushOwn(st);
    if (openDay(date) != 0) return false;
    st.generation = g_fileGeneration.load(std::memory_order_relaxed);
    std::memcpy(st.date, date, sizeof st.date);
    st.baseDir = pathBase;
    // From the last look-up, within the operations' trust; coarse and monotonic run together.
    st.checkedAtMs = coarseMs() - (monotonicMs() - g_checkedAtMs);
    return true;
}

// Builds the entry's text into out: from the start of the line (its time stamp) for a new
// line, or only the text for a piece that continues one. Returns where the text starts.
namespace {

size_t buildEntry(TraceThread& thread, Out& out, const CTracing::Parts& parts,
                  const TraceThread::Second& second, const struct timespec& ts, short traceMode) {
    size_t textStart = out.size();
    if (parts.newLine) {
        appendLineHead(out, second, ts);
        textStart = out.size();
        if (!thread.terminal.empty()) out.append(thread.terminal.data(), thread.terminal.size());
        if (parts.fixed) {
            out.append(parts.message.data(), parts.message.size());
        } else {
            if (traceMode & 4) appendOwn(thread, out, parts.prefix);
            appendOwn(thread, out, parts.message);
        }
    } else {
        appendOutside(thread, out, parts.message, parts.masked);
    }
    appendOutside(thread, out, parts.detail, parts.masked);
    return textStart;
}

}  // namespace

void CTracing::writeEntry(const Parts& parts, short level) {
    TraceThread& thread = thisThread();
    const bool sink = g_sinkSet.load(std::memory_order_acquire);
    // A piece that continues a held line needs neither the clock nor the file.
    if (thread.holdDepth > 0 && !parts.newLine && !thread.held.empty()) {
        Out out(thread.held);
        const size_t textStart = out.size();
        appendOutside(thread, out, parts.message, parts.masked);
        appendOutside(thread, out, parts.detail, parts.masked);
        if (sink) toSink(thread, level, thread.held.substr(textStart));
        return;
    }
    // One reading of the clock: the entry's time stamp and its file's day always agree.
    struct timespec ts {};
    wallTime(ts);
    const TraceThread::Second& second = localSecond(thread, ts.tv_sec);
    if (thread.holdDepth > 0) {
        // A new line in the same hold: the line before it is complete. A held line is written
        // to the file of the day of its first piece, when it is released.
        if (parts.newLine) writeHeld(thread);
        if (thread.held.empty()) std::memcpy(thread.heldDate, second.date, sizeof thread.heldDate);
        Out out(thread.held);
        const size_t textStart = buildEntry(thread, out, parts, second, ts, traceMode);
        if (sink) toSink(thread, level, thread.held.substr(textStart));
        return;
    }
    if (gathering(thread, sink)) {
        const size_t most =
            mostBytes(parts.prefix.size() + parts.message.size() + parts.detail.size());
        Staging* st = most <= Staging::kCapacity ? stagingOf(thread) : nullptr;
        if (st != nullptr) {
            if (!routed(*st, second.date)) return;
            if (st->size + most > Staging::kCapacity) {
                std::lock_guard<std::mutex> lock(entryMutex());
                flushOwn(*st);
            }
            Out out(st->base, st->size);
            buildEntry(thread, out, parts, second, ts, traceMode);
            if (st->size == 0) g_threadsGathered.fetch_add(1, std::memory_order_relaxed);
            st->size = out.size();
            st->published.store(st->size, std::memory_order_release);
            return;
        }
    }
    // Written at once: outside operations, while a sink is set, or too long to gather.
    std::string& entry = thread.entry;
    entry.clear();
    size_t textStart = 0;
    {
        std::lock_guard<std::mutex> lock(entryMutex());
        const bool toFile = openDay(second.date) == 0;
        if (!toFile && !sink) return;
        Out out(entry);
        textStart = buildEntry(thread, out, parts, second, ts, traceMode);
        if (toFile) {
            // Lines gathered before it come first.
            flushAllStaged();
            writeAll(g_logFd, entry);
        }
    }
    // The sink sees the entry as the file has it, without the line break and the time stamp.
    if (sink) toSink(thread, level, entry.substr(textStart));
}

void CTracing::Trace(std::string_view prefix, std::string_view message, std::string_view detail,
                     short level) {
    if (!Enabled(level)) return;
    writeEntry({prefix, message, detail, true, false}, level);
}

void CTracing::TraceMasked(std::string_view prefix, std::string_view message,
                           std::string_view detail, short level) {
    if (!Enabled(level)) return;
    writeEntry({prefix, message, detail, true, true}, level);
}

void CTracing::Trace(std::string_view prefix, std::string_view message, short level) {
    if (!Enabled(level)) return;
    writeEntry({prefix, message, {}, true, false}, level);
}

void CTracing::Trace(std::string_view message, short level) {
    if (!Enabled(level)) return;
    writeEntry({{}, message, {}, true, false}, level);
}

void CTracing::TraceRaw(std::string_view text, short level) {
    if (!Enabled(level)) return;
    writeEntry({{}, text, {}, false, false}, level);
}

void CTracing::TraceRawMasked(std::string_view text, short level) {
    if (!Enabled(level)) return;
    writeEntry({{}, text, {}, false, true}, level);
}

void CTracing::TraceFixed(const tracing::FixedLine& line, short level) {
    if (!Enabled(level)) return;
    Parts parts{{}, line.text(), {}, true, false};
    parts.fixed = true;
    writeEntry(parts, level);
}

void CTracing::writeHeld(TraceThread& thread) {
    if (thread.held.empty()) return;
    const bool sink = g_sinkSet.load(std::memory_order_acquire);
    Staging* st = gathering(thread, sink) && thread.held.size() <= Staging::kCapacity
                      ? stagingOf(thread)
                      : nullptr;
    if (st != nullptr) {
        if (routed(*st, thread.heldDate)) {
            if (st->size + thread.held.size() > Staging::kCapacity) {
                std::lock_guard<std::mutex> lock(entryMutex());
                flushOwn(*st);
            }
            if (st->size == 0) g_threadsGathered.fetch_add(1, std::memory_order_relaxed);
            std::memcpy(st->base + st->size, thread.held.data(), thread.held.size());
            st->size += thread.held.size();
            st->published.store(st->size, std::memory_order_release);
        }
    } else {
        std::lock_guard<std::mutex> lock(entryMutex());
        if (openDay(thread.heldDate) == 0) {
            flushAllStaged();
            writeAll(g_logFd, thread.held);
        }
    }
    thread.held.clear();
}

namespace tracing {

FixedLine::FixedLine(std::string_view text) {
    // As an entry of the library's own text has it in the file.
    Out out(prepared);
    appendOwn(thisThread(), out, text);
}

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
}

void EndOperation() {
    FlushEntries();
    --thisThread().operations;
    g_operations.fetch_sub(1, std::memory_order_relaxed);
}

void FlushEntries() {
    if (g_threadsGathered.load(std::memory_order_relaxed) == 0) return;
    Staging* st = thisThread().staging;
    if (st == nullptr || st->size == 0) return;
    std::lock_guard<std::mutex> lock(entryMutex());
    flushOwn(*st);
}

}  // namespace tracing

namespace tracing {

TerminalScope::TerminalScope(const std::string& name) {
    TraceThread& thread = thisThread();
    previous_.swap(thread.terminal);
    if (!name.empty()) thread.terminal = "[" + name + "] ";
}

TerminalScope::~TerminalScope() {
    thisThread().terminal.swap(previous_);
}

std::string TerminalName(std::string_view wanted) {
    std::string name;
    for (char c : wanted.substr(0, kTerminalNameMax)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        name.push_back(plain ? c : '_');
    }
    return name;
}

}  // namespace tracing
