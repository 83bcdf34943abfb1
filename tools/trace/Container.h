// A data container taken apart for reading: items, with the sub-tag items that follow a tag
// ("A...") gathered into its group.
#ifndef VESKA_TOOLS_TRACE_CONTAINER_H
#define VESKA_TOOLS_TRACE_CONTAINER_H

#include <string>
#include <vector>

namespace trace {

struct Item {
    std::string tag;
    std::string value;  // sub-tag items; a tag's 4 length characters stay in lengthField
    std::string lengthField;
    bool group = false;
    std::vector<Item> items;  // a group's sub-tag items
};

struct Container {
    std::vector<Item> items;
    // What could not be read as items (a bad length field, a value running past the end).
    std::string rest;
    size_t restOffset = 0;
    bool ok() const { return rest.empty(); }
};

Container DecodeContainer(const std::string& dc);

// One line: 0004=" 100" A001{0014="123" 0015="01"}; characters outside printable ASCII are
// written as escapes.
std::string FormatContainer(const Container& c);
std::string Printable(const std::string& bytes);

}  // namespace trace

#endif
