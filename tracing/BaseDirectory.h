// Where the library finds Config/, Log/ and Journal/: the current directory, unless a host
// named another one. Process-wide, like the line and the trace that live there.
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

}  // namespace tracing

#endif
