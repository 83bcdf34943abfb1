#include <iniparser.h>
#include <strings.h>
#if !defined(_WIN32)
#include <sys/mman.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "link/PortKinds.h"
#include "message/CPostProcess.h"
#include "message/ConfigKeys.h"
#include "message/JournalSettings.h"
#include "message/LineKinds.h"
#include "message/PortNames.h"
#include "message/VeskaConsts.h"
#include "tracing/BaseDirectory.h"
#include "tracing/CTracing.h"
#include "tracing/TraceTexts.h"

using VeskaConsts::Responses;
namespace text = tracing::text;

namespace {

// The file iniparser reads when it is a copy (see loadSkippingMark), and the name to show.
std::string g_copyPath;
std::string g_shownPath;

// iniparser reports an unopenable file in its own words: say it in ours, once. Its other
// messages name the file it read: the configuration's own name, never that of a copy.
int iniparserMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n;
    if (std::strncmp(format, "iniparser: cannot open", 22) == 0) {
        const char* path = va_arg(args, const char*);
        n = fprintf(stderr, "Ouverture de fichier \"%s\" impossible.\n", path);
    } else if (!g_copyPath.empty() && std::strncmp(format, "iniparser: syntax error in", 26) == 0) {
        va_arg(args, const char*);
        const int line = va_arg(args, int);
        const char* text = va_arg(args, const char*);
        n = fprintf(stderr, format, g_shownPath.c_str(), line, text);
    } else if (!g_copyPath.empty() &&
               std::strncmp(format, "iniparser: input line too long", 30) == 0) {
        va_arg(args, const char*);
        const int line = va_arg(args, int);
        n = fprintf(stderr, format, g_shownPath.c_str(), line);
    } else {
        n = vfprintf(stderr, format, args);
    }
    va_end(args);
    return n;
}

int GetInt(dictionary* ini, const config::KeySpec& k) {
    return iniparser_getint(ini, k.lookup, k.fallback);
}

const char* GetString(dictionary* ini, const config::KeySpec& k) {
    return iniparser_getstring(ini, k.lookup, k.fallbackText);
}

// Copies a value into a 20-character buffer; a value that does not fit is refused whole.
bool copyValue(char (&buffer)[20], const char* value) {
    size_t len = std::strlen(value);
    if (len >= sizeof buffer) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, value, len + 1);
    return true;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A file saved by a Windows editor starts with a UTF-8 byte-order mark, which iniparser would
// take for part of the first section's name. Such a file is read from an in-memory copy without
// the mark; its lines keep their numbers.
dictionary* loadSkippingMark(const std::string& path) {
#if defined(_WIN32)
    // The Windows reader skips the mark itself (message/ini/windows/iniparser.h).
    return iniparser_load(path.c_str());
#else
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return iniparser_load(path.c_str());
    char head[3] = {};
    const bool marked = fread(head, 1, 3, in) == 3 && std::memcmp(head, kByteOrderMark, 3) == 0;
    if (!marked) {
        fclose(in);
        return iniparser_load(path.c_str());
    }
    const int copy = memfd_create("ECREFTApi.ini", MFD_CLOEXEC);
    if (copy < 0) {
        fclose(in);
        return iniparser_load(path.c_str());
    }
    char buffer[4096];
    size_t n;
    bool copied = true;
    while (copied && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
        copied = write(copy, buffer, n) == static_cast<ssize_t>(n);
    fclose(in);
    dictionary* ini = nullptr;
    if (copied) {
        g_copyPath = "/proc/self/fd/" + std::to_string(copy);
        g_shownPath = path;
        ini = iniparser_load(g_copyPath.c_str());
        g_copyPath.clear();
    }
    close(copy);
    return copied ? ini : iniparser_load(path.c_str());
#endif
}

JournalSettings readJournal(dictionary* ini) {
    JournalSettings settings;
    settings.enabled = GetInt(ini, config::kJournalEnabled) != 0;
    settings.path = GetString(ini, config::kJournalPath);
    if (settings.path.empty()) settings.enabled = false;
    settings.path = tracing::JournalFilePath(settings.path);
    settings.keepDays = GetInt(ini, config::kJournalKeepDays);
    settings.keepEntries = GetInt(ini, config::kJournalKeepEntries);
    return settings;
}

}  // namespace

JournalSettings JournalSettings::FromConfigFile() {
    JournalSettings defaults;
    defaults.path = tracing::JournalFilePath(defaults.path);
    const std::string path = tracing::ConfigFilePath();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return defaults;
    iniparser_set_error_callback(iniparserMessage);
    dictionary* ini = loadSkippingMark(path);
    if (ini == nullptr) return defaults;
    JournalSettings settings = readJournal(ini);
    iniparser_freedict(ini);
    return settings;
}

void CPostProcess::setTimeouts(int trans, int oper, int endDay, int eTopUp) {
    curTrnsTimeout = trans > 0 ? trans : trnsTimeout;
    curOprTimeout = oper > 0 ? oper : oprTimeout;
    curEndDayTimeout = endDay > 0 ? endDay : endDayTimeout;
    curETopUpTimeout = eTopUp > 0 ? eTopUp : eTopUpTimeout;
    curAckTimeout = ackTimeout;
    curCallbackTimeout = callbackTimeout;
}

int CPostProcess::configureECRAPI(unsigned short portNumber) {
    const std::string path = tracing::ConfigFilePath();
    iniparser_set_error_callback(iniparserMessage);
    // A folder in the file's place would load as an empty file (every default), a fifo would
    // block for ever: only a regular file is read.
    dictionary* ini = nullptr;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        fprintf(stderr, "Ouverture de fichier \"%s\" impossible.\n", path.c_str());
    } else {
        ini = loadSkippingMark(path);
    }
    if (ini == nullptr) {
        // The host's own output has always carried these words, leading line feed and all;
        // tills that watch their console for them keep seeing them.
        printf("\nLog file opening error.");
        fflush(stdout);
        return Responses::IO_ERROR;
    }

    journal = readJournal(ini);
    ackTimeout = config::SecondsToMs(GetInt(ini, config::kAckTimeout));
    oprTimeout = config::SecondsToMs(GetInt(ini, config::kOprTimeout));
    trnsTimeout = config::SecondsToMs(GetInt(ini, config::kTrnsTimeout));
    endDayTimeout = config::SecondsToMs(GetInt(ini, config::kEndDayTimeout));
    callbackTimeout = config::SecondsToMs(GetInt(ini, config::kCallbackTimeout));
    eTopUpTimeout = config::SecondsToMs(GetInt(ini, config::kETopUpTimeout));
    setTimeouts(trnsTimeout, oprTimeout, endDayTimeout, eTopUpTimeout);

    const char* support = GetString(ini, config::kSupport);
    const config::LineKind* kind =
        copyValue(tcSupport, support) ? config::LineKindNamed(tcSupport) : nullptr;
    if (kind == nullptr) {
        g_tracer->Trace(text::kConfigurePrefix, text::kInvalidMode, 255);
        iniparser_freedict(ini);
        return Responses::FAILURE;
    }
    if (kind->id == config::LineKindId::Network) {
        int result = configureNetwork(ini);
        iniparser_freedict(ini);
        return result;
    }
    connectionMode = Responses::RS232;
    baudRate = GetInt(ini, config::kBaudRate);

    const PortNameKey portKey = PortNameKeyFor(portNumber);
    const char* name = portKey.key != nullptr
                           ? iniparser_getstring(ini, portKey.key, portKey.fallback)
                           : tcSupport;
    // A name too long for the buffer opens nothing rather than a shortened, other name.
    copyValue(tcPortName, name);
    const std::string comKey = std::string("COMPORTS:") + tcPortName;
    const std::string device =
        tcPortName[0] != '\0' ? iniparser_getstring(ini, comKey.c_str(), "") : "";

    // The earlier configuration's port is let go first, or the new one would find the line
    // still held. The port opens under the default trace mode; the file's own follows.
    ReleasePort();
    g_tracer->SetTraceMode(1);
    preProcess->port = new CRS232(tcPortName, baudRate, device);

    applySwitches(ini);
    iniparser_freedict(ini);
    return Responses::OK;
}

void CPostProcess::applySwitches(dictionary* ini) {
    g_tracer->SetTraceMode(static_cast<short>(GetInt(ini, config::kTrcMode)));

    CRS232* port = preProcess->port;
    port->ackFlag = static_cast<short>(GetInt(ini, config::kAck));
    port->crcFlag = static_cast<short>(GetInt(ini, config::kCrc));
    port->cbckFlag = static_cast<short>(GetInt(ini, config::kCbck));
}

int CPostProcess::configureNetwork(dictionary* ini) {
    platform::TcpSettings tcp;
    const std::string role = GetString(ini, config::kRole);
    if (strcasecmp(role.c_str(), "client") != 0 && strcasecmp(role.c_str(), "server") != 0) {
        g_tracer->Trace(text::kConfigurePrefix, text::kInvalidRole, role, 255);
        return Responses::FAILURE;
    }
    connectionMode = Responses::TCP;
    tcp.server = strcasecmp(role.c_str(), "server") == 0;
    tcp.host = GetString(ini, config::kHost);
    tcp.port = GetInt(ini, config::kNetworkPort);
    tcp.listen = GetString(ini, config::kListen);
    tcp.connectTimeoutMs = config::SecondsToMs(GetInt(ini, config::kConnectTimeout));
    if (tcp.connectTimeoutMs < 0) tcp.connectTimeoutMs = 0;
    tcp.allow = GetString(ini, config::kAllow);
    tcp.firstFrameTimeoutMs = config::SecondsToMs(GetInt(ini, config::kFirstFrameTimeout));

    ReleasePort();
    g_tracer->SetTraceMode(1);
    preProcess->port = NewNetworkPort(tcp).release();
    applySwitches(ini);
    return Responses::OK;
}
