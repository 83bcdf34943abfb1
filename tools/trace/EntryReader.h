// Splits a trace file into its entries. Every entry starts on a new line with
// "dd/mm hh:mm:ss.mmm - "; raw pieces written after it continue its line, line feeds included.
#ifndef VESKA_TOOLS_TRACE_ENTRYREADER_H
#define VESKA_TOOLS_TRACE_ENTRYREADER_H

#include <string>
#include <vector>

#include "tools/trace/TraceModel.h"

namespace trace {

struct Entry {
    size_t line = 0;  // line of the file where the entry starts (1-based)
    Stamp at;
    std::string terminal;  // the name of the terminal that traced it ("" for an unnamed one)
    std::string prefix;    // the layer's prefix, when the trace mode writes it
    std::string text;      // message, detail and the raw pieces after it, line ends decoded
};

struct EntryFile {
    std::vector<Entry> entries;
    bool banner = false;
    bool crlf = false;
    std::vector<std::string> warnings;
};

EntryFile ReadEntries(const std::string& bytes);

// "dd/mm hh:mm:ss.mmm" at bytes[pos], with sane fields.
bool ParseStamp(const std::string& bytes, size_t pos, Stamp& out);

}  // namespace trace

#endif
