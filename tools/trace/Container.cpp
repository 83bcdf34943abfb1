/*
 * Reads a data container tolerantly and writes it as one line of text, nested groups in braces and
 * any unreadable rest at the end with its position.
 */
#include "tools/trace/Container.h"

namespace trace {

namespace {

void formatNodes(const std::vector<common::Node>& nodes, std::string& out) {
    // Held per call, so the first item inside a group gets no space after its brace.
    bool first = true;
    for (const auto& n : nodes) {
        if (!first) out += ' ';
        first = false;
        if (n.group) {
            out += n.key + "{";
            formatNodes(n.items, out);
            out += "}";
        } else {
            out += n.key + "=" + common::Quote(n.value);
        }
    }
}

}  // namespace

common::Container DecodeContainer(const std::string& dc) {
    return common::Read(dc, common::GroupLength::Anything);
}

std::string FormatContainer(const common::Container& c) {
    std::string out;
    formatNodes(c.nodes, out);
    if (!c.ok()) {
        if (!out.empty()) out += ' ';
        out += "(unreadable from " + std::to_string(c.unreadFrom) + ": " + common::Quote(c.unread) +
               ")";
    }
    return out;
}

}  // namespace trace
