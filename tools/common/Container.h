// Data containers as the tools read and write them: items of a 4-character key, a 4-digit
// length and the value. A key beginning with "A" opens a group: readers step over its length,
// and the items after it, up to the next group, are its items.
#ifndef VESKA_TOOLS_COMMON_CONTAINER_H
#define VESKA_TOOLS_COMMON_CONTAINER_H

#include <cstddef>
#include <string>
#include <vector>

#include "tracing/ContainerWalk.h"

namespace common {

constexpr size_t kMaxItemValue = walk::kMaxLength;

struct Node {
    std::string key;
    std::string value;  // items only
    bool group = false;
    std::vector<Node> items;  // groups only
};

struct Container {
    // Items before the first group stand at the top, then the groups with their items.
    std::vector<Node> nodes;
    // What could not be read as items (a bad length, a value cut short), to the end, and where
    // it begins.
    std::string unread;
    size_t unreadFrom = 0;
    bool ok() const { return unread.empty(); }
};

// What a group's length field must hold for the group to be read.
enum class GroupLength {
    Digits,    // 4 digits, as an item's
    Anything,  // any 4 characters, since readers step over it
};

Container Read(const std::string& dc, GroupLength groupLength = GroupLength::Digits);

// The value of the first item with key, in a group or not, or "" when there is none.
std::string FirstValue(const Container& c, const std::string& key);

// A length as the 4 digits of an item (more when it does not fit: the caller checks).
std::string LengthField(size_t length);
// A group is Item(key, its items): readers step over a group's length, so its items follow
// as items of their own.
std::string Item(const std::string& key, const std::string& value);

// How control bytes other than the quote and the backslash are written.
enum class ControlEscapes {
    Named,  // \r \n \t, and \xNN for the others
    Hex,    // \xNN for all
};

// The bytes with \" \\ and the control bytes escaped, so that a text stays on one line. Bytes
// above 0x7F are kept: the terminal's texts are often UTF-8.
std::string Escape(const std::string& bytes, ControlEscapes controls = ControlEscapes::Named);
// Escape() between double quotes.
std::string Quote(const std::string& bytes, ControlEscapes controls = ControlEscapes::Named);

}  // namespace common

#endif
