/*
 * Keeps the process-wide folder settings and turns relative names into paths. The setters store
 * folders with a closing slash and raise the version, so that a holder of a built path knows to
 * rebuild it. The path functions prefer a folder named for their kind of file and otherwise fall
 * back to the base directory.
 */
#include "tracing/BaseDirectory.h"

#include <atomic>
#include <mutex>

namespace tracing {

namespace {

// Guards g_directory and g_folders; the atomics beside them can be read without it.
std::mutex g_mutex;
std::string g_directory;
// Asked for every path under it: without a base directory it costs no lock.
std::atomic<bool> g_set{false};
std::atomic<unsigned> g_version{0};
Folders g_folders;
std::atomic<bool> g_foldersSet{false};

// Empty stays empty: a lone "/" would mean the root.
std::string withSlash(std::string directory) {
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory;
}

// The folder named for one kind of file, "" when none is.
std::string folderOf(std::string Folders::*which) {
    if (!g_foldersSet.load(std::memory_order_acquire)) return std::string();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folders.*which;
}

}  // namespace

void SetBaseDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_directory = directory;
    if (!g_directory.empty() && g_directory.back() != '/') g_directory += '/';
    // Naming "" lowers the flag, which restores the current directory.
    g_set.store(!g_directory.empty(), std::memory_order_release);
    g_version.fetch_add(1, std::memory_order_release);
}

std::string BaseDirectory() {
    if (!g_set.load(std::memory_order_acquire)) return std::string();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_directory;
}

std::string UnderBaseDirectory(const std::string& path) {
    // If the base is cleared between this test and the lock, g_directory is empty and the path
    // still comes out unchanged.
    if (!g_set.load(std::memory_order_acquire) || path.empty() || path[0] == '/') return path;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_directory + path;
}

// Read this before building a path: a change in between then costs one more rebuild, not a stale
// path.
unsigned BaseDirectoryVersion() {
    return g_version.load(std::memory_order_acquire);
}

void SetFolders(const Folders& folders) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Replaces all three, so a field left empty drops the folder named earlier.
    g_folders = {withSlash(folders.config), withSlash(folders.log), withSlash(folders.journal)};
    g_foldersSet.store(
        !(g_folders.config.empty() && g_folders.log.empty() && g_folders.journal.empty()),
        std::memory_order_release);
    g_version.fetch_add(1, std::memory_order_release);
}

std::string ConfigFilePath() {
    const std::string folder = folderOf(&Folders::config);
    return folder.empty() ? UnderBaseDirectory("Config/ECREFTApi.ini") : folder + "ECREFTApi.ini";
}

std::string LogDirectoryPath(const std::string& logDir) {
    const std::string folder = folderOf(&Folders::log);
    return folder.empty() ? UnderBaseDirectory(logDir) : folder;
}

std::string JournalFilePath(const std::string& configured) {
    const std::string folder = folderOf(&Folders::journal);
    if (folder.empty() || configured.empty() || configured[0] == '/')
        return UnderBaseDirectory(configured);
    static const std::string kOwnFolder = "Journal/";
    // With the folder "/data/", both "Journal/a.db" and "a.db" become "/data/a.db", while
    // "old/a.db" becomes "/data/old/a.db".
    const bool own = configured.compare(0, kOwnFolder.size(), kOwnFolder) == 0;
    return folder + (own ? configured.substr(kOwnFolder.size()) : configured);
}

}  // namespace tracing
