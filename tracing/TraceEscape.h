// How bytes from outside (the line, the host) are written into a text that must stay one line:
// the one escaping rule of the library and its tools, in three forms. In a trace line a control
// character becomes "\r", "\n" or "\xNN" (two upper-case hexadecimal digits), and a backslash
// "\\", so that a reader can tell an escape from the same characters sent as they are, and read
// the value back. A quoted text (the tools' output, a container shown by the modern interface)
// escapes its double quote too.
#ifndef VESKA_TRACING_TRACEESCAPE_H
#define VESKA_TRACING_TRACEESCAPE_H

#include <string>
#include <string_view>

namespace tracing {

enum class Escapes {
    Trace,      // "\r" "\n" "\\" and "\xNN" for every other control byte
    Quoted,     // as Trace, and "\"" and "\t"
    QuotedHex,  // "\"" "\\" and "\xNN" for every control byte
};

// Appends the bytes escaped in one of the forms. Bytes above 0x7F are kept: the terminal's texts
// are often UTF-8.
void AppendEscaped(std::string& out, std::string_view text, Escapes form);

// Appends text escaped. With ownLineFeeds, the text is the library's own and its line feeds are
// line breaks, written CR LF as every line break of the file.
void AppendEscaped(std::string& out, std::string_view text, bool ownLineFeeds = false);

// The value as it was before AppendEscaped; an unknown or cut-short escape stays as it is.
std::string Unescape(std::string_view text);

// True when the text holds a character that AppendEscaped would change.
bool NeedsEscape(std::string_view text);

}  // namespace tracing

#endif
