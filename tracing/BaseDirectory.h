// Where the library finds Config/, Log/ and Journal/: the current directory, unless a host
// named another one, or named each of the three on its own (a service keeps its configuration,
// its trace and its journal apart). Process-wide, like the line and the trace that live there.
#ifndef VESKA_TRACING_BASEDIRECTORY_H
#define VESKA_TRACING_BASEDIRECTORY_H

#include <string>

namespace tracing {

// "" is the current directory (the default).
void SetBaseDirectory(const std::string& directory);
std::string BaseDirectory();
// A relative path under the base directory; an absolute path, or any path while the base is
// the current directory, as it is.
std::string UnderBaseDirectory(const std::string& path);
// Changes whenever a base directory is named: paths built under the old one are stale.
unsigned BaseDirectoryVersion();

// Folders named on their own, each "" for its place under the base directory. Naming them
// changes the version as a base directory does.
struct Folders {
    std::string config;   // holds ECREFTApi.ini
    std::string log;      // the day's trace files
    std::string journal;  // a journal file the configuration names by a relative path
};
void SetFolders(const Folders& folders);
// The configuration file: <config>/ECREFTApi.ini, or Config/ECREFTApi.ini under the base.
std::string ConfigFilePath();
// The folder of the trace files, ending in '/': <log>/, or logDir under the base.
std::string LogDirectoryPath(const std::string& logDir);
// The journal file the configuration names: a relative path goes in <journal>/, without its
// own leading "Journal/", or under the base.
std::string JournalFilePath(const std::string& configured);

}  // namespace tracing

#endif
