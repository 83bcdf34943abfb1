/*
 * Writes, searches and prints containers held as flat strings. ItemValue() and Describe() walk
 * them with lengthAt(), stepping over a group's eight-character tag and so into its items. They
 * differ on malformed data: the search gives up with "", the description falls back to quoting the
 * whole text.
 */
#include "tools/sim/Container.h"

#include <cctype>
#include <cstdio>

namespace sim {

namespace {

// Checks the key and length fields alone; whether the value fits in dc is left to the caller.
bool lengthAt(const std::string& dc, size_t pos, size_t& length) {
    if (pos + 8 > dc.size()) return false;
    length = 0;
    for (size_t i = pos + 4; i < pos + 8; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(dc[i]))) return false;
        length = length * 10 + static_cast<size_t>(dc[i] - '0');
    }
    return true;
}

}  // namespace

std::string Item(const std::string& key, const std::string& value) {
    char length[16];
    // %04zu pads but does not cut: a value over 9999 bytes would get a five-digit length and
    // mislead readers.
    std::snprintf(length, sizeof length, "%04zu", value.size());
    return key + length + value;
}

std::string ItemValue(const std::string& dc, const std::string& key) {
    size_t pos = 0, length = 0;
    while (lengthAt(dc, pos, length)) {
        // In "A0010009001600011" the tag moves pos to 8, where key 0016 has length 1 and value
        // "1".
        const bool tag = dc[pos] == 'A';
        if (!tag && pos + 8 + length > dc.size()) break;
        if (!tag && dc.compare(pos, 4, key) == 0) return dc.substr(pos + 8, length);
        pos += 8 + (tag ? 0 : length);
    }
    return "";
}

std::string Describe(const std::string& dc) {
    std::string out;
    size_t pos = 0, length = 0;
    bool inGroup = false;
    while (pos < dc.size()) {
        if (!lengthAt(dc, pos, length)) return Quote(dc);
        const std::string key = dc.substr(pos, 4);
        if (key[0] == 'A') {
            // The group's length is not used, so its brace closes at the next tag or at the end of
            // the text.
            if (inGroup) out += " }";
            if (!out.empty()) out += ' ';
            out += key + "{";
            inGroup = true;
            pos += 8;
            continue;
        }
        if (pos + 8 + length > dc.size()) return Quote(dc);
        if (!out.empty()) out += ' ';
        out += key + "=" + Quote(dc.substr(pos + 8, length));
        pos += 8 + length;
    }
    if (inGroup) out += " }";
    return out;
}

std::string Quote(const std::string& bytes) {
    std::string out = "\"";
    // As unsigned char, bytes from 0x80 up stay above 0x20 and pass through unescaped.
    for (unsigned char c : bytes) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace sim
