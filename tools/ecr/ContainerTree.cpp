/*
 * Parses containers into a tree, flattens them into lines of text, and builds them from KEY=VALUE
 * arguments. Read() and build() share one layout: a 4-character key, a 4-digit length, then the
 * value, with groups contributing only a head. Lines() rests on Read() and falls back to the raw
 * text when nothing could be parsed.
 */
#include "tools/ecr/ContainerTree.h"

#include <cctype>
#include <cstdio>

namespace ecr {

namespace {

constexpr size_t kKey = 4;
constexpr size_t kItemHead = 8;
constexpr size_t kMaxValue = 9999;

// False when fewer than 8 characters remain or the length is not all digits. Four digits keep the
// result at 9999 or less, so it cannot overflow.
bool ReadLength(const std::string& dc, size_t pos, size_t& length) {
    if (pos + kItemHead > dc.size()) return false;
    length = 0;
    for (size_t i = pos + kKey; i < pos + kItemHead; ++i) {
        // The cast matters: isdigit() is undefined for negative char values, which bytes above
        // 0x7F can be.
        if (!std::isdigit(static_cast<unsigned char>(dc[i]))) return false;
        length = length * 10 + static_cast<size_t>(dc[i] - '0');
    }
    return true;
}

std::string Length(size_t n) {
    char text[16];
    // Pads to 4 digits, 12 becoming "0012"; add() has already ruled out longer values.
    std::snprintf(text, sizeof text, "%04zu", n);
    return text;
}

}  // namespace

ContainerTree ContainerTree::Read(const std::string& dc) {
    ContainerTree tree;
    size_t pos = 0, length = 0;
    Node* group = nullptr;
    while (pos < dc.size()) {
        if (!ReadLength(dc, pos, length)) break;
        Node n;
        n.key = dc.substr(pos, kKey);
        if (n.key[0] == 'A') {
            // A group's length is stepped over: its items follow as items of their own.
            n.group = true;
            tree.nodes.push_back(n);
            // Points into nodes, which grows again only when a new group replaces this pointer.
            group = &tree.nodes.back();
            pos += kItemHead;
            continue;
        }
        // pos still stands at the item's key, so the unread part includes the head of a value cut
        // short.
        if (pos + kItemHead + length > dc.size()) break;
        n.value = dc.substr(pos + kItemHead, length);
        (group != nullptr ? group->items : tree.nodes).push_back(n);
        // In "A00100100004000212" the group head moves pos to 8, then the item "0004" with 2
        // characters moves it to 18, the end.
        pos += kItemHead + length;
    }
    if (pos < dc.size()) tree.unread = dc.substr(pos);
    return tree;
}

std::vector<std::string> ContainerTree::Lines(const std::string& dc) {
    ContainerTree tree = Read(dc);
    std::vector<std::string> lines;
    // Text that is no container, such as "Hello", comes back as a single line; empty input gives
    // no lines.
    if (tree.nodes.empty() && !dc.empty()) return {dc};
    for (const Node& n : tree.nodes) {
        if (!n.group) lines.push_back(n.value);
        for (const Node& item : n.items) lines.push_back(item.value);
    }
    if (!tree.unread.empty()) lines.push_back(tree.unread);
    return lines;
}

bool ContainerBuilder::add(const std::string& text, std::string& error) {
    // Splits at the first '=', so "0004=a=b" has the value "a=b".
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
        error = "\"" + text + "\" is not KEY=VALUE";
        return false;
    }
    std::string key = text.substr(0, eq), value = text.substr(eq + 1);
    if (key.size() != kKey) {
        error =
            "the key \"" + key + "\" must have 4 characters (such as 0004, or A001 for a group)";
        return false;
    }
    if (key[0] == 'A' && !value.empty()) {
        error = "the group " + key + " takes no value: write " + key + "= and its items after it";
        return false;
    }
    if (value.size() > kMaxValue) {
        error = "the value of " + key + " is longer than 9999 characters";
        return false;
    }
    // Reached only after all the checks, so a refused argument leaves the earlier items as they
    // were.
    items_.emplace_back(key, value);
    return true;
}

std::string ContainerBuilder::build(const std::string& prefix) const {
    std::string out = prefix;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& [key, value] = items_[i];
        if (key[0] != 'A') {
            out += key + Length(value.size()) + value;
            continue;
        }
        size_t body = 0;
        // Stops at the next group, so a group followed directly by another, or by nothing, gets
        // the length 0000.
        for (size_t j = i + 1; j < items_.size() && items_[j].first[0] != 'A'; ++j)
            body += kItemHead + items_[j].second.size();
        out += key + Length(body > kMaxValue ? kMaxValue : body);
    }
    return out;
}

}  // namespace ecr
