#include "link/CRS232.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "link/FrameFormat.h"
#include "link/FrameVocabulary.h"
#include "platform/BaudRates.h"
#include "platform/Clock.h"
#include "platform/DefaultDevice.h"
#include "platform/DeviceLine.h"
#include "platform/LineFactory.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"
#include "tracing/TraceLine.h"
#include "tracing/TraceTexts.h"

using VeskaConsts::Responses;
namespace text = tracing::text;

namespace {

constexpr const char* kPrefix = text::kPortPrefix;
// A frame, its trailer and a terminating NUL.
constexpr size_t kFrameBuffer = frame::kMaxLength + frame::kTrailerLength + 1;

std::string decimal(long v) {
    return std::to_string(v);
}

// The device a port name opens: the locks are named after it.
std::string devicePathFor(const std::string& name, const std::string& devicePath) {
    if (name.compare(0, 3, "COM") != 0) return name;
    if (!devicePath.empty()) return devicePath;
    return platform::DefaultDevice(std::atoi(name.c_str() + 3));
}

bool headerPrefixFits(const char* buf, size_t n) {
    const size_t marker = std::min(n, static_cast<size_t>(frame::kMarkerLength));
    if (std::memcmp(buf, VeskaConsts::Trames::DLE, marker) != 0) return false;
    // One more "DLE" after a whole marker: the marker started later than it seemed.
    return !(n >= static_cast<size_t>(frame::kMarkerLength) + 3 &&
             std::memcmp(buf + frame::kMarkerLength, "DLE", 3) == 0);
}

// The header's 4-character length field: four digits are read directly, anything else as atoi
// reads it.
int lengthField(const char* field) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        if (field[i] < '0' || field[i] > '9') {
            const char text[5] = {field[0], field[1], field[2], field[3], 0};
            return std::atoi(text);
        }
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// How many of the n characters at `in`, arriving after the pos characters of `soFar` (whose
// prefix fits), keep the prefix fitting: n when all do, otherwise the count before the first
// that breaks it. The same rule as headerPrefixFits, checked over a run at once.
size_t fittingRun(const char* soFar, size_t pos, const char* in, size_t n) {
    constexpr size_t kMarker = frame::kMarkerLength;
    const char* marker = VeskaConsts::Trames::DLE;
    if (pos < kMarker) {
        const size_t within = std::min(n, kMarker - pos);
        if (std::memcmp(in, marker + pos, within) != 0) {
            size_t k = 0;
            while (in[k] == marker[pos + k]) ++k;
            return k;
        }
    }
    // A whole marker and one more "DLE": the character that completes it breaks the prefix.
    constexpr size_t kAfter = kMarker + 3;
    if (pos < kAfter && pos + n >= kAfter) {
        char after[3];
        for (size_t i = 0; i < 3; ++i) {
            const size_t at = kMarker + i;
            after[i] = at < pos ? soFar[at] : in[at - pos];
        }
        if (std::memcmp(after, "DLE", 3) == 0) return kAfter - 1 - pos;
    }
    return n;
}

}  // namespace

CRS232::CRS232(const std::string& name, int baudRate, const std::string& devicePath)
    : receiveMutex(
          platform::NamedMutex::ForDevice("ReceiveMutex", devicePathFor(name, devicePath))),
      sendMutex(platform::NamedMutex::ForDevice("SendMutex", devicePathFor(name, devicePath))) {
    status = -1;
    waitLogged = 0;
    openResult = OpenPort(name, baudRate, devicePath);
}

CRS232::CRS232(std::unique_ptr<platform::SerialLine> line, const std::string& name)
    : portName(name),
      portHandle(std::move(line)),
      receiveMutex(platform::NamedMutex::ForDevice("ReceiveMutex", name)),
      sendMutex(platform::NamedMutex::ForDevice("SendMutex", name)) {
    lineMode = "8N1";
    bool open = portHandle && portHandle->isOpen();
    status = open ? 3 : -1;
    openResult = open ? Responses::OK : Responses::IO_ERROR;
}

CRS232::CRS232(std::unique_ptr<platform::SerialLine> line, const std::string& name,
               const char* prefix, const std::string& lockName)
    : portName(name),
      status(3),
      portHandle(std::move(line)),
      receiveMutex("ReceiveMutex-" + lockName),
      sendMutex("SendMutex-" + lockName),
      tracePrefix(prefix) {
    lineMode = "8N1";
    portHandle->watch(this);
    openResult = portHandle->open() ? Responses::OK : Responses::IO_ERROR;
}

void CRS232::forgetConnection() {
    rxPos = rxLen = 0;
    hangUpLogged = false;
    lineDown = false;
}

CRS232::~CRS232() {
    ClosePort();
    if (portHandle) portHandle->watch(nullptr);
}

int CRS232::CheckPortNumber(short portNumber) {
    if (portNumber >= 0 && portNumber <= 31) return 0;
    // On the host's standard output, as the port has always said it (the trace has the code).
    printf("illegal comport number\n");
    fflush(stdout);
    return -1;
}

int CRS232::BuildModeString(int baudRate, const std::string& mode) {
    modeString =
        "baud=" +
        std::to_string(platform::IsListedRate(baudRate) ? baudRate : platform::kDefaultRate);
    auto fail = [](const char* fmt, auto arg) {
        printf(fmt, arg);
        fflush(stdout);
        return 1;
    };
    if (mode.size() != 3) return fail("invalid mode \"%s\"\n", mode.c_str());
    char d = mode[0], p = mode[1], s = mode[2];
    if (d < '5' || d > '8') return fail("invalid number of data-bits '%c'\n", d);
    modeString += std::string(" data=") + d;
    if (p == 'E' || p == 'e') {
        modeString += " parity=e";
    } else if (p == 'N' || p == 'n') {
        modeString += " parity=n";
    } else if (p == 'O' || p == 'o') {
        modeString += " parity=o";
    } else {
        return fail("invalid parity '%c'\n", p);
    }
    if (s == '1') {
        modeString += " stop=1";
    } else if (s == '2') {
        modeString += " stop=2";
    } else {
        return fail("invalid number of stop bits '%c'\n", s);
    }
    return 0;
}

int CRS232::OpenPort(const std::string& name, int baudRate, const std::string& devicePath) {
    lineMode = "8N1";
    if (name.compare(0, 3, "COM") != 0) {
        portName = name;
        g_tracer->Trace("", text::kPortUnknown, 255);
        return Responses::IO_ERROR;
    }
    int number = std::atoi(name.c_str() + 3);
    portName = devicePath.empty() ? platform::DefaultDevice(number) : devicePath;
    CheckPortNumber(static_cast<short>(number - 1));
    BuildModeString(baudRate, lineMode);
    baud = platform::IsListedRate(baudRate) ? baudRate : platform::kDefaultRate;
    status = -1;

    platform::LineSettings settings;
    settings.rate = baud;
    portHandle = std::make_unique<platform::DeviceLine>(portName, settings);
    portHandle->watch(this);
    portHandle->open();
    return openResult;
}

void CRS232::traceOpened(const platform::OpenedLine& opened) {
    openResult = Responses::IO_ERROR;
    status = -1;
    char handle[32];
    snprintf(handle, sizeof handle, "%lX", opened.handle);
    g_tracer->Trace(kPrefix, text::kPortHandle, handle, 255);
    if (opened.failedStep == platform::OpenStep::Open) {
        g_tracer->Trace(kPrefix, text::kPortOpenFailureName, portName, 255);
        g_tracer->Trace(kPrefix, text::kPortOpenFailureError, decimal(opened.error), 255);
        return;
    }
    g_tracer->Trace(kPrefix, text::kPortOpened, portName, 255);
    if (!opened.settingsRead) g_tracer->Trace(kPrefix, text::kPortNoSettings, 255);
    switch (opened.failedStep) {
        case platform::OpenStep::ApplySettings:
            g_tracer->Trace(kPrefix, text::kPortNoDcb, 255);
            return;
        case platform::OpenStep::WriteSettings:
            g_tracer->Trace(kPrefix, text::kPortNoCfg, 255);
            return;
        case platform::OpenStep::SetTimeouts:
            printf("unable to set comport time-out settings\n");
            fflush(stdout);
            return;
        default:
            break;
    }
    status = 3;
    openResult = Responses::OK;
}

int CRS232::GetStatus() {
    return haveLine() && portHandle->connected() ? status : -1;
}

int CRS232::GetOpenResult() {
    return openResult;
}

bool CRS232::InputWaiting() {
    if (rxPos < rxLen) return true;
    return portHandle && portHandle->isOpen() && !lineDown && portHandle->waitReadable(0);
}

int CRS232::Purge() {
    rxPos = rxLen = 0;
    if (haveLine()) portHandle->purge();
    return 0;
}

int CRS232::ClosePort() {
    if (!portHandle) return 0;
    const bool wasOpen = portHandle->isOpen();
    rxPos = rxLen = 0;
    closeTold = false;
    portHandle->close();
    if (wasOpen && !closeTold) g_tracer->Trace(kPrefix, text::kPortClosed, portName, 255);
    return 0;
}

void CRS232::PrepareOperation() {
    if (portHandle) portHandle->prepare();
}

// Nothing is purged before a send: a frame that has already arrived belongs to the operation
// under way. The runner purges once, before an operation's first request.
int CRS232::Send(std::string& frameText) {
    // A connection that is gone takes nothing, and the trace waits for nothing.
    if (portHandle && !portHandle->connected()) return 0;
    const int written = sendFrame(frameText);
    if (portHandle && !portHandle->connected()) portHandle->attend();
    return written;
}

int CRS232::sendFrame(const std::string& frameText) {
    const size_t length = frameText.size();
    // Twice the time the frame takes on the wire, and a second: a stuck line gives up
    // instead of holding the till.
    const long budgetMs = static_cast<long>(length) * 10 * 1000 / baud * 2 + 1000;
    const uint32_t start = platform::TickCount();
    // What was traced reaches the file once the frame is written, before the wait for the
    // answer (the receive flushes first), so the write overlaps the terminal's turnaround; and
    // before any wait here: for the lock, held by another thread or process.
    if (!sendMutex.lockFor(0)) {
        tracing::FlushEntries();
        if (!sendMutex.lockFor(static_cast<int>(budgetMs))) {
            traceLockWait("SendMutex", sendMutex);
            return 0;
        }
    }
    struct Unlock {
        platform::NamedMutex& m;
        ~Unlock() { m.unlock(); }
    } unlock{sendMutex};
    size_t written = 0;
    while (written < length) {
        long left = budgetMs - static_cast<long>(platform::TickCount() - start);
        long n = (haveLine() && left > 0)
                     ? portHandle->write(frameText.data() + written, length - written,
                                         static_cast<int>(left))
                     : 0;
        if (n <= 0) {
            if (portHandle && portHandle->isOpen() && !lineDown) {
                lineDown = true;
                g_tracer->Trace(tracePrefix, text::kSendFailure, portName, 255);
            }
            return 0;
        }
        if (g_tracer->Enabled(16)) {
            tracing::TraceLine line;
            if (written == 0) g_tracer->Trace(tracePrefix, text::kSent, 16);
            tracing::TraceRawFrame(frameText, written, 16);
        }
        written += static_cast<size_t>(n);
        // A line that takes the frame in parts may make the next write wait.
        if (written < length) tracing::FlushEntries();
    }
    return static_cast<int>(written);
}

bool CRS232::fillBuffer() {
    if (!haveLine()) return false;
    // Nothing traced waits in the process while the line is waited for.
    tracing::FlushEntries();
    long n = portHandle->read(rxBuf, sizeof rxBuf, kReadTimeoutMs);
    if (n < 0) {
        if (portHandle->isOpen()) lineDown = true;
        if (!hangUpLogged) {
            hangUpLogged = true;
            g_tracer->Trace(tracePrefix, text::kLineDown, portName, 255);
        }
        return false;
    }
    if (n == 0) return false;
    hangUpLogged = false;
    rxLen = static_cast<size_t>(n);
    rxPos = 0;
    return true;
}

void CRS232::traceWaiting() {
    if (waitLogged != 0) return;
    waitLogged = 1;
    if (g_tracer->Enabled(8)) g_tracer->Trace(tracePrefix, text::kWaitingMessage + portName, 8);
}

void CRS232::traceSkipped(size_t skipped) {
    if (skipped == 0) return;
    g_tracer->Trace(tracePrefix, text::kBadMarker, 32);
    g_tracer->Trace(tracePrefix, text::kSkipped, decimal(static_cast<long>(skipped)), 32);
}

void CRS232::traceLockWait(const char* which, const platform::NamedMutex& m) {
    long pid = m.holder();
    std::string detail = std::string(which) + " - " + portName;
    if (pid > 0) detail += " - pid " + decimal(pid);
    g_tracer->Trace(tracePrefix, text::kLockWait, detail, 255);
}

bool CRS232::Reopen() {
    if (!portHandle) return false;
    rxPos = rxLen = 0;
    if (!portHandle->reopen()) return false;
    lineDown = false;
    hangUpLogged = false;
    return true;
}

int CRS232::Receive(std::string* out) {
    return ReceiveWithin(out, kLockWaitMs);
}

int CRS232::ReceiveWithin(std::string* out, int lockWaitMs, int frameWaitMs) {
    if (portHandle) {
        portHandle->attend();
        if (!portHandle->connected()) return Responses::FAILURE;
    }
    int result = receiveFrame(out, lockWaitMs, frameWaitMs);
    if (result == Responses::OK && portHandle) portHandle->heard();
    if (portHandle && !portHandle->connected()) {
        portHandle->attend();
        // A frame read whole before the connection closed is still the terminal's answer.
        if (result == Responses::IO_ERROR) return Responses::FAILURE;
    }
    return result;
}

int CRS232::receiveFrame(std::string* out, int lockWaitMs, int frameWaitMs) {
    // The tick source the callers' timers read: a line in memory moves it on as it reads.
    const uint32_t until = platform::TickCount() + static_cast<uint32_t>(std::max(frameWaitMs, 0));
    auto timeLeft = [until]() { return static_cast<int32_t>(until - platform::TickCount()) > 0; };
    tracing::FlushEntries();
    if (!receiveMutex.lockFor(lockWaitMs)) {
        traceLockWait("ReceiveMutex", receiveMutex);
        return Responses::FAILURE;
    }
    // The wait for a frame to begin holds no lock: a silent line leaves it free for the other
    // threads of the port (an abort's answer) all along.
    if (!lineDown && rxPos == rxLen && haveLine()) {
        receiveMutex.unlock();
        if (!portHandle->waitReadable(kReadTimeoutMs)) {
            traceWaiting();
            return Responses::IO_ERROR;
        }
        if (!receiveMutex.lockFor(lockWaitMs)) {
            traceLockWait("ReceiveMutex", receiveMutex);
            return Responses::FAILURE;
        }
    }
    struct Unlock {
        platform::NamedMutex& m;
        ~Unlock() { m.unlock(); }
    } unlock{receiveMutex};
    // One turn per frame begun: a frame begun again after a pause inside it starts a new turn.
    for (;;) {
        // Only its first pos characters are ever read.
        char ucTrame[kFrameBuffer];
        size_t pos = 0;
        // The raw characters of one piece (the last rawCount of the frame so far) are written
        // together: the file gets the same bytes in the same order as with one append per
        // character.
        size_t rawCount = 0;
        // A piece's line and its characters reach the file together.
        std::optional<tracing::TraceLine> line;
        // Card numbers are masked knowing the frame so far.
        auto flushRaw = [&rawCount, &ucTrame, &pos, &line]() {
            if (rawCount != 0)
                tracing::TraceRawFrame(std::string_view(ucTrame, pos), pos - rawCount, 16);
            rawCount = 0;
            line.reset();
        };
        // The frame's own lines; nothing else is held with them, so without them no line is held.
        const bool rawOn = g_tracer->Enabled(16);

        // Bytes before a start marker (line noise, a partial marker) are skipped and the frame
        // that follows is read: a frame already on the line is never thrown away with them.
        size_t skipped = 0;
        bool first = true;
        // The line fell silent inside the frame and it was waited for.
        bool paused = false;
        constexpr size_t kHeader = frame::kHeaderLength;
        constexpr size_t kMarker = frame::kMarkerLength;
        // What a frame without start marker reports: its first characters that are not NUL. Until
        // the first character is skipped they are the start of ucTrame, and are only kept from then
        // on.
        char firstBytes[kHeader];
        size_t firstCount = 0;
        auto keepFirst = [&firstBytes, &firstCount](const char* bytes, size_t n) {
            for (size_t i = 0; i < n && firstCount < kHeader; ++i)
                if (bytes[i] != 0) firstBytes[firstCount++] = bytes[i];
        };
        // What has arrived is taken a run at a time, up to the first character that breaks the
        // start marker.
        while (pos < kHeader) {
            if (rxPos == rxLen && !fillBuffer()) {
                flushRaw();
                if (lineDown) {
                    traceSkipped(skipped);
                    return Responses::FAILURE;
                }
                // A start marker has begun: a pause inside the header does not lose the frame.
                if (pos > 0 && timeLeft()) {
                    paused = true;
                    continue;
                }
                traceSkipped(skipped);
                if (skipped + pos >= kHeader) {
                    // A header's worth of noise and then silence: a frame without start marker.
                    if (out) out->assign(firstBytes, firstCount);
                    return Responses::FORMAT_ERROR;
                }
                // Noise alone, or a header cut off by the end of the wait.
                traceWaiting();
                return Responses::IO_ERROR;
            }
            if (rawOn && !line) line.emplace();
            if (first) g_tracer->Trace(tracePrefix, text::kReceiveHeader, 16);
            first = false;
            const char* in = rxBuf + rxPos;
            const size_t available = std::min(kHeader - pos, rxLen - rxPos);
            const size_t fitting = fittingRun(ucTrame, pos, in, available);
            const bool broken = fitting < available;
            const size_t run = broken ? fitting + 1 : available;
            std::memcpy(ucTrame + pos, in, run);
            rxPos += run;
            pos += run;
            if (rawOn) rawCount += run;
            if (skipped != 0) keepFirst(in, run);
            if (broken) {
                if (skipped == 0) keepFirst(ucTrame, pos);
                flushRaw();
                do {
                    std::memmove(ucTrame, ucTrame + 1, --pos);
                    ucTrame[pos] = 0;
                    ++skipped;
                } while (pos > 0 && !headerPrefixFits(ucTrame, pos));
                // A line that never stops sending noise still lets the caller count its time.
                if (skipped > kFrameBuffer) {
                    traceSkipped(skipped);
                    if (out) out->assign(firstBytes, firstCount);
                    return Responses::FORMAT_ERROR;
                }
            } else if (paused && pos > kMarker) {
                // After a pause, a 'D' where the type or the length stands is a start marker: the
                // terminal began the frame anew, and it is read from there.
                for (size_t j = std::max(pos - run, kMarker); j < pos; ++j) {
                    if (ucTrame[j] != 'D') continue;
                    flushRaw();
                    std::memmove(ucTrame, ucTrame + j, pos - j);
                    pos -= j;
                    skipped += j;
                    while (pos > 0 && !headerPrefixFits(ucTrame, pos)) {
                        std::memmove(ucTrame, ucTrame + 1, --pos);
                        ++skipped;
                    }
                    break;
                }
            }
        }
        flushRaw();
        traceSkipped(skipped);
        // What the caller gets when the body does not follow: the header.
        auto headerOnly = [&]() {
            if (out) out->assign(ucTrame, kHeader);
        };

        const int length = lengthField(ucTrame + frame::kMarkerLength + 2);
        if (length > frame::kMaxLength) {
            headerOnly();
            char msg[128];
            snprintf(msg, sizeof msg, "%s%d", text::kOverlong, length);
            g_tracer->Trace(tracePrefix, msg, 255);
            // The refused body is not drained: the next receive skips it as bytes before a start
            // marker, and a frame that follows it (the final response) is still read.
            return Responses::NAK;
        }

        // A negative length field counts no body (signed arithmetic): as an unsigned end it would
        // read past the buffer for as long as the line keeps sending.
        const int endSigned = length + (crcFlag != 0 ? frame::kTrailerLength : 0);
        const size_t end = endSigned > 0 ? static_cast<size_t>(endSigned) : 0;
        int failures = 0;
        bool cutAgain = false;
        while (pos < end) {
            if (rxPos == rxLen && !fillBuffer()) {
                flushRaw();
                if (lineDown) {
                    headerOnly();
                    return Responses::FAILURE;
                }
                // Each unit of silence inside the body is traced; only the end of the wait cuts it.
                ++failures;
                char msg[64];
                snprintf(msg, sizeof msg, "%s%d", text::kReadError, failures);
                g_tracer->Trace(tracePrefix, msg, 255);
                // The wait ran out with the frame unfinished: no frame came in time.
                if (!timeLeft()) {
                    headerOnly();
                    snprintf(msg, sizeof msg, "%s%d", text::kCut, static_cast<int>(pos));
                    g_tracer->Trace(tracePrefix, msg, 255);
                    return Responses::IO_ERROR;
                }
                paused = true;
                continue;
            }
            if (rawOn && !line) line.emplace();
            if (pos == kHeader) g_tracer->Trace(tracePrefix, text::kReceiveBody, 16);
            // The rest of what has arrived, in one copy.
            size_t run = std::min(end - pos, rxLen - rxPos);
            if (paused) {
                // After a pause, a whole start marker is the terminal sending a frame anew (its
                // repeat of one whose bytes were lost): the frame so far is cut off there, and the
                // new one read.
                const size_t again =
                    std::string_view(rxBuf + rxPos, run).find(VeskaConsts::Trames::DLE);
                if (again != std::string_view::npos) {
                    std::memcpy(ucTrame + pos, rxBuf + rxPos, again);
                    rxPos += again;
                    if (rawOn) rawCount += again;
                    pos += again;
                    flushRaw();
                    char msg[64];
                    snprintf(msg, sizeof msg, "%s%d", text::kCut, static_cast<int>(pos));
                    g_tracer->Trace(tracePrefix, msg, 255);
                    cutAgain = true;
                    break;
                }
            }
            std::memcpy(ucTrame + pos, rxBuf + rxPos, run);
            rxPos += run;
            if (rawOn) rawCount += run;
            pos += run;
        }
        if (cutAgain) continue;
        flushRaw();
        // Every byte as it came: a NUL in a value is part of it.
        if (out) out->assign(ucTrame, pos);
        return Responses::OK;
    }
}
