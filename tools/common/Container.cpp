#include "tools/common/Container.h"

#include <cctype>
#include <cstdio>

namespace common {

namespace {

constexpr size_t kKey = 4;
constexpr size_t kHead = 8;  // the key and the length

bool ReadLength(const std::string& dc, size_t pos, size_t& length) {
    length = 0;
    for (size_t i = pos + kKey; i < pos + kHead; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(dc[i]))) return false;
        length = length * 10 + static_cast<size_t>(dc[i] - '0');
    }
    return true;
}

}  // namespace

Container Read(const std::string& dc, GroupLength groupLength) {
    Container c;
    Node* group = nullptr;
    size_t pos = 0, length = 0;
    while (pos + kHead <= dc.size()) {
        Node n;
        n.key = dc.substr(pos, kKey);
        n.group = n.key[0] == 'A';
        const bool readable = ReadLength(dc, pos, length);
        if (n.group && (readable || groupLength == GroupLength::Anything)) {
            c.nodes.push_back(n);
            group = &c.nodes.back();
            pos += kHead;
            continue;
        }
        if (!readable || pos + kHead + length > dc.size()) break;
        n.value = dc.substr(pos + kHead, length);
        (group != nullptr ? group->items : c.nodes).push_back(n);
        pos += kHead + length;
    }
    if (pos < dc.size()) {
        c.unread = dc.substr(pos);
        c.unreadFrom = pos;
    }
    return c;
}

std::string FirstValue(const Container& c, const std::string& key) {
    for (const Node& n : c.nodes) {
        if (!n.group && n.key == key) return n.value;
        for (const Node& i : n.items)
            if (i.key == key) return i.value;
    }
    return "";
}

std::string LengthField(size_t length) {
    char text[24];
    std::snprintf(text, sizeof text, "%04zu", length);
    return text;
}

std::string Item(const std::string& key, const std::string& value) {
    return key + LengthField(value.size()) + value;
}

std::string Escape(const std::string& bytes, ControlEscapes controls) {
    std::string out;
    for (unsigned char c : bytes) {
        const bool named = controls == ControlEscapes::Named;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (named && c == '\r') {
            out += "\\r";
        } else if (named && c == '\n') {
            out += "\\n";
        } else if (named && c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Quote(const std::string& bytes, ControlEscapes controls) {
    return "\"" + Escape(bytes, controls) + "\"";
}

}  // namespace common
