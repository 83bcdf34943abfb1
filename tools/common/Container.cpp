/*
 * Reads a data container into nodes, and writes items and quoted text for the tools. Read() takes
 * one step at a time from the shared walker and stops at the first piece it cannot accept, keeping
 * the rest as unread. The length and escaping rules come from the walk and tracing helpers.
 */
#include "tools/common/Container.h"

#include "tracing/ContainerWalk.h"
#include "tracing/TraceEscape.h"

namespace common {

Container Read(const std::string& dc, GroupLength groupLength) {
    using Kind = walk::Step::Kind;
    Container c;
    Node* group = nullptr;
    size_t pos = 0;
    for (;;) {
        const walk::Step step = walk::StepAt(dc, pos, walk::Lengths::Digits);
        if (step.kind == Kind::Group && (step.lengthRead || groupLength == GroupLength::Anything)) {
            Node n;
            n.key = std::string(step.tag);
            n.group = true;
            c.nodes.push_back(n);
            // Stays valid because nodes grows again only when another group is added, and that
            // resets the pointer.
            group = &c.nodes.back();
        } else if (step.kind == Kind::Item && !step.cut()) {
            Node n;
            n.key = std::string(step.tag);
            n.value = std::string(step.value);
            (group != nullptr ? group->items : c.nodes).push_back(n);
        } else {
            break;
        }
        pos = step.next();
    }
    if (pos < dc.size()) {
        // Reading does not resume after a bad piece, so valid items behind it land here too.
        c.unread = dc.substr(pos);
        c.unreadFrom = pos;
    }
    return c;
}

// Searches in container order and skips the groups' own keys. An item with an empty value gives
// the same "" as a missing one.
std::string FirstValue(const Container& c, const std::string& key) {
    for (const Node& n : c.nodes) {
        if (!n.group && n.key == key) return n.value;
        for (const Node& i : n.items)
            if (i.key == key) return i.value;
    }
    return "";
}

std::string LengthField(size_t length) {
    return walk::LengthField(length);
}

// Item("0004", "12") gives "0004000212".
std::string Item(const std::string& key, const std::string& value) {
    return key + LengthField(value.size()) + value;
}

std::string Escape(const std::string& bytes, ControlEscapes controls) {
    std::string out;
    tracing::AppendEscaped(
        out, bytes,
        controls == ControlEscapes::Named ? tracing::Escapes::Quoted : tracing::Escapes::QuotedHex);
    return out;
}

std::string Quote(const std::string& bytes, ControlEscapes controls) {
    return "\"" + Escape(bytes, controls) + "\"";
}

}  // namespace common
