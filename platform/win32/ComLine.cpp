#include "platform/win32/ComLine.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/Clock.h"

namespace platform {

namespace {

long nowMs() {
    return static_cast<long>(MonotonicMs());
}

DWORD msUntil(long deadline) {
    const long left = deadline - nowMs();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

ComLine::~ComLine() {
    close();
}

std::wstring ComLine::HoldName(const std::string& path) {
    std::wstring name = L"Local\\VESKA-port-";
    for (char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        name.push_back(std::isalnum(u) ? static_cast<wchar_t>(std::toupper(u)) : L'_');
    }
    return name;
}

long ComLine::handleValue() const {
    // Windows' handles have 32 significant bits.
    return handle_ == INVALID_HANDLE_VALUE ? -1
                                           : static_cast<long>(reinterpret_cast<intptr_t>(handle_));
}

bool ComLine::openDevice(const std::string& given) {
    // "COM12" names the device \\.\COM12, as a configuration on Windows writes it: past COM9 the
    // plain name opens nothing.
    std::string path = given;
    if (path.size() > 3 && (path[0] == 'C' || path[0] == 'c') &&
        (path[1] == 'O' || path[1] == 'o') && (path[2] == 'M' || path[2] == 'm') &&
        path.find_first_not_of("0123456789", 3) == std::string::npos)
        path = "\\\\.\\" + path;
    // The port is this process's once the named object is: a second holder finds it there, even
    // where the driver would let a second open of the device through.
    HANDLE hold = CreateMutexW(nullptr, FALSE, HoldName(path).c_str());
    if (hold == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        lastError_ = hold == nullptr ? GetLastError() : ERROR_ACCESS_DENIED;
        if (hold != nullptr) CloseHandle(hold);
        return false;
    }
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        lastError_ = GetLastError();
        CloseHandle(hold);
        return false;
    }
    // Only a character device: a file or a pipe of that name is not a line.
    if (GetFileType(h) != FILE_TYPE_CHAR) {
        lastError_ = ERROR_BAD_DEVICE;
        CloseHandle(h);
        CloseHandle(hold);
        return false;
    }
    readEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (readEvent_ == nullptr || writeEvent_ == nullptr) {
        lastError_ = GetLastError();
        CloseHandle(h);
        CloseHandle(hold);
        release();
        return false;
    }
    handle_ = h;
    hold_ = hold;
    hungUp_ = false;
    haveHeld_ = false;
    return true;
}

bool ComLine::readSettings() {
    saved_.DCBlength = sizeof saved_;
    if (!GetCommState(handle_, &saved_) || !GetCommTimeouts(handle_, &savedTimeouts_)) {
        lastError_ = GetLastError();
        wanted_ = DCB{};
        wanted_.DCBlength = sizeof wanted_;
        return false;
    }
    haveSaved_ = true;
    wanted_ = saved_;
    return true;
}

bool ComLine::applySettings(const LineSettings& settings) {
    if (settings.rate <= 0 || settings.dataBits < 5 || settings.dataBits > 8) return false;
    if (settings.stopBits != 1 && settings.stopBits != 2) return false;
    DCB& d = wanted_;
    d.DCBlength = sizeof d;
    d.BaudRate = static_cast<DWORD>(settings.rate);
    d.ByteSize = static_cast<BYTE>(settings.dataBits);
    d.Parity = settings.parity == Parity::Even  ? EVENPARITY
               : settings.parity == Parity::Odd ? ODDPARITY
                                                : NOPARITY;
    d.fParity = settings.parity != Parity::None;
    d.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // Raw: no flow control of either kind, no character replaced or dropped, errors never stop
    // the line; DTR and RTS up, as the termios line leaves them.
    d.fBinary = TRUE;
    d.fOutxCtsFlow = FALSE;
    d.fOutxDsrFlow = FALSE;
    d.fDsrSensitivity = FALSE;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.fOutX = FALSE;
    d.fInX = FALSE;
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fAbortOnError = FALSE;
    baud_ = settings.rate;
    return true;
}

void ComLine::raiseRts() {
    (void)EscapeCommFunction(handle_, SETRTS);
}

bool ComLine::writeSettings() {
    if (!SetCommState(handle_, &wanted_)) {
        lastError_ = GetLastError();
        return false;
    }
    // Read back: a driver may take a state and keep parts of the old one.
    DCB now{};
    now.DCBlength = sizeof now;
    if (!GetCommState(handle_, &now)) {
        lastError_ = GetLastError();
        return false;
    }
    if (now.BaudRate != wanted_.BaudRate || now.ByteSize != wanted_.ByteSize ||
        now.Parity != wanted_.Parity || now.StopBits != wanted_.StopBits || now.fOutxCtsFlow ||
        now.fOutX || now.fInX) {
        lastError_ = ERROR_INVALID_PARAMETER;
        return false;
    }
    return true;
}

// No time-out of the driver's: a read waits for its byte and a write for its bytes, and the
// library's own waits cancel them. Drivers differ most in what the time-outs mean.
bool ComLine::setTimeouts() {
    COMMTIMEOUTS t{};
    if (!SetCommTimeouts(handle_, &t)) {
        lastError_ = GetLastError();
        return false;
    }
    return true;
}

void ComLine::release() {
    if (readEvent_ != nullptr) CloseHandle(readEvent_);
    if (writeEvent_ != nullptr) CloseHandle(writeEvent_);
    if (hold_ != nullptr) CloseHandle(hold_);
    readEvent_ = writeEvent_ = hold_ = nullptr;
}

void ComLine::abandon() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    haveSaved_ = false;
    release();
}

// What a read or a status call says when the line is no more: a pty or modem that hung up, a
// USB adapter pulled out.
bool ComLine::gone(DWORD error) {
    switch (error) {
        case ERROR_BROKEN_PIPE:
        case ERROR_HANDLE_EOF:
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_INVALID_HANDLE:
        case ERROR_NOT_READY:
        case ERROR_FILE_NOT_FOUND:
            lastError_ = error;
            hungUp_ = true;
            return true;
        default:
            return false;
    }
}

void ComLine::waitOut(long deadlineMs) {
    const DWORD ms = msUntil(deadlineMs);
    if (ms > 0) Sleep(ms);
}

long ComLine::takeQueued(char* buf, size_t max) {
    size_t done = 0;
    if (haveHeld_ && max > 0) {
        buf[done++] = held_;
        haveHeld_ = false;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) {
        if (gone(GetLastError()) && done == 0) return -1;
        return static_cast<long>(done);
    }
    const DWORD want = static_cast<DWORD>(std::min<size_t>(max - done, status.cbInQue));
    if (want == 0) return static_cast<long>(done);
    OVERLAPPED o{};
    o.hEvent = readEvent_;
    ResetEvent(readEvent_);
    DWORD got = 0;
    // Queued bytes: the read completes at once.
    if (!ReadFile(handle_, buf + done, want, &got, &o)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING || !GetOverlappedResult(handle_, &o, &got, TRUE)) {
            if (gone(GetLastError()) && done == 0) return -1;
            return static_cast<long>(done);
        }
    }
    return static_cast<long>(done + got);
}

int ComLine::waitByte(long deadlineMs) {
    if (haveHeld_) return 1;
    OVERLAPPED o{};
    o.hEvent = readEvent_;
    ResetEvent(readEvent_);
    DWORD got = 0;
    char byte = 0;
    if (!ReadFile(handle_, &byte, 1, &got, &o)) {
        DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return gone(error) ? -1 : 0;
        if (WaitForSingleObject(readEvent_, msUntil(deadlineMs)) != WAIT_OBJECT_0)
            CancelIoEx(handle_, &o);
        // Once cancelled, the read still ends with its byte when the byte came first.
        if (!GetOverlappedResult(handle_, &o, &got, TRUE)) {
            error = GetLastError();
            if (error == ERROR_OPERATION_ABORTED || error == ERROR_TIMEOUT) return 0;
            return gone(error) ? -1 : 0;
        }
    }
    // A one-byte read without a time-out of the driver's that ends with nothing: the end of the
    // line (a pseudo-terminal whose other end closed, under Wine).
    if (got == 0) return gone(ERROR_HANDLE_EOF) ? -1 : 0;
    held_ = byte;
    haveHeld_ = true;
    hungUp_ = false;
    return 1;
}

bool ComLine::waitReadable(int timeoutMs) {
    if (handle_ == INVALID_HANDLE_VALUE || haveHeld_) return true;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) return true;  // the read finds what it is
    if (status.cbInQue > 0) return true;
    const long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    return waitByte(deadline) != 0;
}

long ComLine::read(char* buf, size_t max, int timeoutMs) {
    const long deadline = nowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    if (handle_ == INVALID_HANDLE_VALUE) {
        waitOut(deadline);
        return -1;
    }
    if (max == 0) return 0;
    long n = takeQueued(buf, max);
    if (n > 0) {
        hungUp_ = false;
        return n;
    }
    if (n == 0) {
        const int r = waitByte(deadline);
        if (r == 0) return 0;
        if (r > 0) {
            n = takeQueued(buf, max);
            if (n > 0) return n;
        }
    }
    // Gone: the wait is slept out instead of spun, as on the termios line.
    hungUp_ = true;
    waitOut(deadline);
    return -1;
}

long ComLine::write(const char* buf, size_t len, int timeoutMs) {
    if (handle_ == INVALID_HANDLE_VALUE || len == 0) return 0;
    const long deadline = nowMs() + timeoutMs;
    OVERLAPPED o{};
    o.hEvent = writeEvent_;
    ResetEvent(writeEvent_);
    DWORD done = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(len, 0x7fffffff));
    if (!WriteFile(handle_, buf, want, &done, &o)) {
        DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            lastError_ = error;
            return 0;
        }
        if (WaitForSingleObject(writeEvent_, msUntil(deadline)) != WAIT_OBJECT_0)
            CancelIoEx(handle_, &o);
        if (!GetOverlappedResult(handle_, &o, &done, TRUE)) lastError_ = GetLastError();
    }
    return static_cast<long>(done);
}

// Input only, as on the termios line: what was written is still on its way.
void ComLine::purge() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    haveHeld_ = false;
    PurgeComm(handle_, PURGE_RXCLEAR);
}

// What is queued leaves first, within the time it takes on the wire and a little more.
void ComLine::drainOutput() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status) || status.cbOutQue == 0) return;
    const long rate = baud_ > 0 ? baud_ : 19200;
    const long deadline =
        nowMs() +
        std::min(2000L, static_cast<long>(status.cbOutQue) * 10L * 1000L / rate * 2 + 100);
    while (ClearCommError(handle_, &errors, &status) && status.cbOutQue > 0 && nowMs() < deadline)
        Sleep(1);
}

void ComLine::close() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    drainOutput();
    purge();
    if (haveSaved_) {
        SetCommState(handle_, &saved_);
        SetCommTimeouts(handle_, &savedTimeouts_);
    }
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    haveSaved_ = false;
    release();
}

}  // namespace platform
