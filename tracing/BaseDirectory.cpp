#include "tracing/BaseDirectory.h"

#include <atomic>
#include <mutex>

namespace tracing {

namespace {

std::mutex g_mutex;
std::string g_directory;
// Asked for every path under it: without a base directory it costs no lock.
std::atomic<bool> g_set{false};
std::atomic<unsigned> g_version{0};

}  // namespace

void SetBaseDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_directory = directory;
    if (!g_directory.empty() && g_directory.back() != '/') g_directory += '/';
    g_set.store(!g_directory.empty(), std::memory_order_release);
    g_version.fetch_add(1, std::memory_order_release);
}

std::string BaseDirectory() {
    if (!g_set.load(std::memory_order_acquire)) return std::string();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_directory;
}

std::string UnderBaseDirectory(const std::string& path) {
    if (!g_set.load(std::memory_order_acquire) || path.empty() || path[0] == '/') return path;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_directory + path;
}

unsigned BaseDirectoryVersion() {
    return g_version.load(std::memory_order_acquire);
}

}  // namespace tracing
