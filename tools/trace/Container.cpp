#include "tools/trace/Container.h"

#include <cctype>
#include <cstdio>

namespace trace {

namespace {

constexpr size_t kKey = 4;
constexpr size_t kLength = 4;

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void formatItems(const std::vector<Item>& items, std::string& out) {
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ' ';
        first = false;
        if (item.group) {
            out += item.tag + "{";
            formatItems(item.items, out);
            out += "}";
        } else {
            out += item.tag + "=\"" + Printable(item.value) + "\"";
        }
    }
}

}  // namespace

Container DecodeContainer(const std::string& dc) {
    Container c;
    Item* group = nullptr;
    size_t pos = 0;
    while (pos < dc.size()) {
        if (pos + kKey + kLength > dc.size()) break;
        std::string tag = dc.substr(pos, kKey);
        std::string length = dc.substr(pos + kKey, kLength);
        if (tag[0] == 'A') {
            Item g;
            g.tag = tag;
            g.lengthField = length;
            g.group = true;
            c.items.push_back(g);
            group = &c.items.back();
            pos += kKey + kLength;
            continue;
        }
        if (!allDigits(length)) break;
        size_t n = static_cast<size_t>(std::stoul(length));
        if (pos + kKey + kLength + n > dc.size()) break;
        Item item;
        item.tag = tag;
        item.lengthField = length;
        item.value = dc.substr(pos + kKey + kLength, n);
        (group != nullptr ? group->items : c.items).push_back(item);
        pos += kKey + kLength + n;
    }
    if (pos < dc.size()) {
        c.rest = dc.substr(pos);
        c.restOffset = pos;
    }
    return c;
}

std::string FormatContainer(const Container& c) {
    std::string out;
    formatItems(c.items, out);
    if (!c.rest.empty()) {
        if (!out.empty()) out += ' ';
        out +=
            "(unreadable from " + std::to_string(c.restOffset) + ": \"" + Printable(c.rest) + "\")";
    }
    return out;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char ch : bytes) {
        switch (ch) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (ch < 0x20 || ch == 0x7f) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\x%02X", ch);
                    out += buf;
                } else {
                    // Bytes above 0x7F are kept: the terminal's texts are often UTF-8.
                    out += static_cast<char>(ch);
                }
        }
    }
    return out;
}

}  // namespace trace
