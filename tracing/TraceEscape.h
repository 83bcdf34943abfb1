// How text from outside the library (the line, the host) is written into a trace line: one entry
// is always one line, whatever the value holds. A control character becomes "\r", "\n" or
// "\xNN" (two upper-case hexadecimal digits), and a backslash "\\", so that a reader can tell an
// escape from the same characters sent as they are, and read the value back.
#ifndef VESKA_TRACING_TRACEESCAPE_H
#define VESKA_TRACING_TRACEESCAPE_H

#include <string>
#include <string_view>

namespace tracing {

// Appends text escaped. With ownLineFeeds, the text is the library's own and its line feeds are
// line breaks, written CR LF as every line break of the file.
void AppendEscaped(std::string& out, std::string_view text, bool ownLineFeeds = false);

// The value as it was before AppendEscaped; an unknown or cut-short escape stays as it is.
std::string Unescape(std::string_view text);

// True when the text holds a character that AppendEscaped would change.
bool NeedsEscape(std::string_view text);

}  // namespace tracing

#endif
