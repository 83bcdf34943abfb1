#include "tracing/CTracing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// The one descriptor of the day's file; open only while an entry is written.
int g_logFd = -1;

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
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
}

void writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a lost trace line is never an error
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

CTracing* g_tracer = new CTracing();

void ReplaceTracer(CTracing* tracer) {
    CTracing* old = g_tracer;
    g_tracer = tracer;
    if (old != tracer) delete old;
}

CTracing::CTracing() : logDir("Log/"), traceMode(1) {}

CTracing::~CTracing() = default;

void CTracing::SetTraceMode(short mode) { traceMode = mode <= 0 ? 1 : mode; }

std::string CTracing::GetDate() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char buf[16];
    strftime(buf, sizeof buf, "%Y_%m_%d", &local);
    return buf;
}

std::string CTracing::GetTimeStamp() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local {};
    localtime_r(&ts.tv_sec, &local);
    char buf[32];
    snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d.%03d", local.tm_mday, local.tm_mon + 1,
             local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
    return buf;
}

int CTracing::OpenLogFile() {
    logFilePath = logDir + GetDate() + ".log";
    // O_APPEND: other processes may append to the same day's file at the same time.
    int fd = ::open(logFilePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    g_logFd = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 10) {
        std::string banner;
        appendText(banner, kBanner);
        writeAll(fd, banner);
    }
    return 0;
}

int CTracing::CloseLogFile() {
    if (g_logFd < 0) return -1;
    ::close(g_logFd);
    g_logFd = -1;
    return 0;
}

void CTracing::writeEntry(std::string_view prefix, std::string_view message,
                          std::string_view detail, bool newLine) {
    if (OpenLogFile() != 0) return;
    std::string entry;
    entry.reserve(32 + prefix.size() + message.size() + detail.size() * 2);
    if (newLine) {
        entry.append("\r\n");
        entry.append(GetTimeStamp());
        entry.append(" - ");
        if (traceMode & 4) appendText(entry, prefix);
    }
    appendText(entry, message);
    appendText(entry, detail);
    // One write per entry, so that entries of several processes never interleave.
    writeAll(g_logFd, entry);
    CloseLogFile();
}

void CTracing::Trace(std::string_view prefix, std::string_view message, std::string_view detail,
                     short level) {
    if (!Enabled(level)) return;
    writeEntry(prefix, message, detail, true);
}

void CTracing::Trace(std::string_view prefix, std::string_view message, short level) {
    if (!Enabled(level)) return;
    writeEntry(prefix, message, {}, true);
}

void CTracing::Trace(std::string_view message, short level) {
    if (!Enabled(level)) return;
    writeEntry({}, message, {}, true);
}

void CTracing::TraceRaw(std::string_view text, short level) {
    if (!Enabled(level)) return;
    writeEntry({}, text, {}, false);
}
