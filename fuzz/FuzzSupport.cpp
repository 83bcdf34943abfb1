/*
 * Gives a fuzzing process its own temporary directory and ends the process when an invariant
 * breaks. EnterWorkspace has to run first: it rewrites relative command-line paths while the
 * starting directory is still current, and only then moves into the new one. WriteConfig uses a
 * relative path and so depends on that move. The rewritten arguments and the directory name live
 * in statics, because argv and the exit handler use them after the call returns.
 */
#include "fuzz/FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fuzzing {

namespace {

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string made = (std::filesystem::current_path() / path).string();
    // A prefix such as "out/" must keep its trailing slash.
    if (path.back() == '/' && made.back() != '/') made += '/';
    return made;
}

}  // namespace

void EnterWorkspace(int* argc, char*** argv) {
    static bool entered = false;
    if (entered) return;
    entered = true;
    static std::vector<std::string> args;
    if (argc != nullptr && argv != nullptr) {
        for (int i = 0; i < *argc; ++i) {
            std::string arg = (*argv)[i];
            const size_t eq = arg.find('=');
            const bool option = !arg.empty() && arg[0] == '-';
            const bool pathOption =
                option && eq != std::string::npos &&
                (arg.rfind("-artifact_prefix=", 0) == 0 ||
                 arg.rfind("-exact_artifact_path=", 0) == 0 || arg.rfind("-dict=", 0) == 0);
            // Started in /work, the argument corpus becomes /work/corpus; argument 0, the program
            // name, is left alone.
            if (i > 0 && !option) arg = absolute(arg);
            if (pathOption) arg = arg.substr(0, eq + 1) + absolute(arg.substr(eq + 1));
            args.push_back(arg);
        }
        static std::vector<char*> pointers;
        // Pointers are taken only once args is complete, since a push_back that reallocates would
        // leave earlier ones dangling.
        for (auto& a : args) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        *argv = pointers.data();
    }
    std::string dir = (std::filesystem::temp_directory_path() / "veska-fuzz-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) Fail("no working directory");
    mkdir("Config", 0755);
    // Constructed before atexit is called, so it is destroyed only after the handler has run.
    static std::string made = dir;
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    // The serial port's named mutexes go there too, away from any real cash register.
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

void WriteConfig(const std::string& bytes) {
    std::ofstream out("Config/ECREFTApi.ini", std::ios::binary | std::ios::trunc);
    out << bytes;
}

void Fail(const std::string& what) {
    fprintf(stderr, "invariant broken: %s\n", what.c_str());
    fflush(stderr);
    abort();
}

bool IsResultItem(const std::string& item) {
    if (item.size() <= 8 || item.compare(0, 4, "0008") != 0) return false;
    for (size_t i = 4; i < 8; ++i)
        if (item[i] < '0' || item[i] > '9') return false;
    // For example 000800040000 passes: its length field gives 4, and 12 - 8 is 4.
    return static_cast<size_t>(std::atoi(item.substr(4, 4).c_str())) == item.size() - 8;
}

}  // namespace fuzzing
