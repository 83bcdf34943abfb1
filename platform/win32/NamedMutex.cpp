// Named locks on Windows: a kernel mutex of the session per name, with a small named section
// beside it in which the holder writes its process number. A holder that dies leaves the mutex
// abandoned; the next one to wait gets it (WAIT_ABANDONED) and starts its frame afresh, as the
// robust mutex of the POSIX form.
#include "platform/NamedMutex.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "platform/LockDirectory.h"

namespace platform {

struct NamedMutex::Mapping {
    std::atomic<long> holder;
};

namespace {

std::wstring widen(const std::string& text) {
    std::wstring out;
    for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

// A kernel wait: true when this thread now holds the mutex, its last holder dead or not.
bool waitFor(HANDLE mutex, DWORD ms) {
    const DWORD r = WaitForSingleObject(mutex, ms);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

}  // namespace

std::string NamedMutex::LockDirectory() {
    return platform::LockDirectory();
}

NamedMutex::NamedMutex(const std::string& name, bool /*mapped*/) {
    // Local\: the objects of this logon session, as the POSIX locks are the user's; named after
    // the lock directory too, as the POSIX lock files live in it.
    const std::wstring base = L"Local\\VESKA-" +
                              std::to_wstring(std::hash<std::string>{}(LockDirectory())) + L"-" +
                              widen(name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (base + L"-mutex").c_str());
    if (mutex == nullptr) return;
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(Mapping), (base + L"-holder").c_str());
    void* view = section != nullptr
                     ? MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Mapping))
                     : nullptr;
    handle_ = mutex;
    section_ = section;
    // A section is zero when made: no holder.
    mapping_ = static_cast<Mapping*>(view);
}

NamedMutex::~NamedMutex() {
    if (mapping_ != nullptr) UnmapViewOfFile(mapping_);
    if (section_ != nullptr) CloseHandle(section_);
    if (handle_ != nullptr) CloseHandle(handle_);
}

void NamedMutex::markHeld() {
    if (mapping_ != nullptr)
        mapping_->holder.store(static_cast<long>(GetCurrentProcessId()), std::memory_order_relaxed);
}

bool NamedMutex::map(int) {
    return mapping_ != nullptr;
}

bool NamedMutex::lockMapped(int timeoutMs) {
    if (!waitFor(static_cast<HANDLE>(handle_),
                 timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)))
        return false;
    markHeld();
    return true;
}

// The threads of the process first (a kernel mutex is recursive for its holder thread, a lock
// here is not), then the other processes.
void NamedMutex::lock() {
    local_.lock();
    if (handle_ != nullptr) lockMapped(-1);
}

bool NamedMutex::lockFor(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    if (!local_.try_lock_until(deadline)) return false;
    if (handle_ == nullptr) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!lockMapped(left.count() > 0 ? static_cast<int>(left.count()) : 0)) {
        local_.unlock();
        return false;
    }
    return true;
}

void NamedMutex::unlock() {
    if (handle_ != nullptr) {
        if (mapping_ != nullptr) mapping_->holder.store(0, std::memory_order_relaxed);
        ReleaseMutex(static_cast<HANDLE>(handle_));
    }
    local_.unlock();
}

long NamedMutex::holder() const {
    return mapping_ != nullptr ? mapping_->holder.load(std::memory_order_relaxed) : 0;
}

std::string NamedMutex::ForDevice(const std::string& base, const std::string& devicePath) {
    std::string name = base + "-";
    for (char c : devicePath) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        name.push_back(plain ? c : '_');
    }
    constexpr size_t kMax = 160;
    if (name.size() > kMax) {
        name = base + "-" + std::to_string(std::hash<std::string>{}(devicePath)) + "-" +
               name.substr(name.size() - 80);
    }
    return name;
}

}  // namespace platform
