// The daily trace log: Log/<yyyy_mm_dd>.log under the current directory, one entry per call,
// filtered by a 16-bit level mask. The prefix and the message are the library's own texts; the
// detail and raw text are values from outside (the line, the host): card numbers in them are
// masked and control characters escaped, so that one entry is always one line.
#ifndef VESKA_TRACING_CTRACING_H
#define VESKA_TRACING_CTRACING_H

#include <ctime>
#include <string>
#include <string_view>

namespace tracing {
struct TraceThread;
struct Staging;
class FixedLine;
// What TraceLine and TracedOperation stand for; see there.
void HoldLines();
void ReleaseLines();
void BeginOperation();
void EndOperation();
// Within an operation the thread's lines are gathered and reach the file here: before any wait
// (for the line, for a lock), before a host callback, when the operation ends, at exit, and on
// a fatal signal (SIGSEGV, SIGBUS, SIGABRT, SIGFPE). Cheap when nothing is pending.
void FlushEntries();
// Within operations, how long the open day's file is trusted without looking its path up,
// from one operation to the next as within one.
constexpr long kFileCheckMs = 200;

// While it lives, every line this thread traces is the work of the terminal named name: its text
// starts with "[name] ", so that a file several terminals share can be read one terminal at a
// time. An empty name (the binary interface's) adds nothing. Restores the earlier name.
class TerminalScope {
  public:
    explicit TerminalScope(const std::string& name);
    ~TerminalScope();
    TerminalScope(const TerminalScope&) = delete;
    TerminalScope& operator=(const TerminalScope&) = delete;

  private:
    std::string previous_;
};
// A terminal's name as the trace writes it: letters, digits, '-', '_' and '.', each other
// character as '_', at most kTerminalNameMax of them.
constexpr size_t kTerminalNameMax = 32;
std::string TerminalName(std::string_view wanted);

// A line of the library's own text, as the file has it, worked out once (see TraceFixed).
class FixedLine {
  public:
    explicit FixedLine(std::string_view text);
    std::string_view text() const { return prepared; }

  private:
    std::string prepared;
};
}  // namespace tracing

class CTracing {
  public:
    CTracing();
    virtual ~CTracing();
    CTracing(const CTracing&) = delete;
    CTracing& operator=(const CTracing&) = delete;

    void Trace(std::string_view prefix, std::string_view message, std::string_view detail,
               short level);
    void Trace(std::string_view prefix, std::string_view message, short level);
    void Trace(std::string_view message, short level);
    void TraceRaw(std::string_view text, short level);
    // The same, for a detail or raw text that the caller has masked along its structure (a
    // container, a message, a frame): it is only escaped.
    void TraceMasked(std::string_view prefix, std::string_view message, std::string_view detail,
                     short level);
    void TraceRawMasked(std::string_view text, short level);
    // A line of the library's own whose text never changes, prepared once.
    void TraceFixed(const tracing::FixedLine& line, short level);

    void SetTraceMode(short mode);
    short GetTraceMode() const { return traceMode; }
    // Callers test this before building a costly detail string.
    bool Enabled(short level) const { return (traceMode & level) != 0; }

    // Makes sure the day's file is open (it stays open between entries); 0, or -1 when it
    // cannot be opened.
    int OpenLogFile();
    // Closes the day's file if it is open: 0, or -1 when nothing was open.
    int CloseLogFile();
    static std::string GetTimeStamp();
    static std::string GetDate();

    const std::string& LogFilePath() const { return logFilePath; }

    // What one entry is made of; for the tracer's own use.
    struct Parts {
        std::string_view prefix, message, detail;
        bool newLine = true;
        bool masked = false;  // the detail (or raw text) was masked along its structure
        bool fixed = false;   // the message is a FixedLine's text, ready for the file
    };

  private:
    friend void tracing::ReleaseLines();
    // Under the entry mutex.
    int openDay(const char (&date)[16]);
    void closeLocked();
    bool routed(tracing::Staging& st, const char (&date)[16]);
    void writeHeld(tracing::TraceThread& thread);
    void writeEntry(const Parts& parts, short level);

    std::string logDir;
    std::string logFilePath;
    // The day and base directory logFilePath was built for: it is built again when either
    // changes, not for every entry.
    char pathDate[16] = {};
    unsigned pathBase = 0;
    short traceMode;
};

// Where the tracer reads the wall-clock time; nullptr (the default) is CLOCK_REALTIME. Tests
// install their own clock to cross midnight.
using TraceClock = void (*)(struct timespec*);
void SetTraceClock(TraceClock clock);

// A second destination for every entry that the trace mode lets through, file or no file: its
// level and its text without the time stamp. Process-wide; nullptr removes it. The sink runs
// on the tracing thread with no lock of the library held (so it may still run once for an entry
// traced just before it was removed); an entry it traces itself is not passed to it again.
using TraceSink = void (*)(void* user, short level, std::string_view text);
void SetTraceSink(TraceSink sink, void* user);

// The process-wide tracer; read it at every call, never keep a copy.
extern CTracing* g_tracer;

// Makes a new tracer the process-wide one and releases the one it replaces.
void ReplaceTracer(CTracing* tracer);

#endif
