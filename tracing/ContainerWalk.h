// The walk of a data container, one item at a time: the one reading of the format that the
// library's lookup, the masking of the trace, the tools and the public parser share. An item is
// a 4-character tag, a 4-character length field and the value; a tag beginning with "A" opens a
// group, whose length field counts the bytes of its items.
//
// It lives here, header only, because every layer and the tools may include tracing/ (the
// masking needs the walk), and veska-ecr links no internal library.
//
// The readers differ only in what they do with a step: where a group leads (its first item, or
// the end its length declares), and where they stop. A step never reads past the end of the
// text it is given: a reader that walks part of a text passes that part.
#ifndef VESKA_TRACING_CONTAINERWALK_H
#define VESKA_TRACING_CONTAINERWALK_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace walk {

constexpr size_t kTagSize = 4;
constexpr size_t kLengthSize = 4;
constexpr size_t kHeadSize = kTagSize + kLengthSize;
// The longest value, and the longest group, a length field can carry.
constexpr size_t kMaxLength = 9999;

// How a length field is read.
enum class Lengths {
    Digits,  // exactly 4 digits
    // As the binary interface's lookup has always read it, with atoi: leading blanks, a sign,
    // then digits up to the first other character ("12ab" is 12, "ZZZZ" is 0). A negative
    // length is not a length.
    AsAtoi,
};

struct Step {
    enum class Kind {
        End,             // nothing is left
        TagCutShort,     // fewer than 4 characters are left
        LengthCutShort,  // a tag, then fewer than 4 characters
        BadLength,       // an item whose length field is not a length
        Group,           // a group's tag and length field (lengthRead says whether it is one)
        Item,            // an item; its value may be cut short by the end (cut())
    };
    Kind kind = Kind::End;
    size_t offset = 0;  // where the item begins
    std::string_view tag;
    bool lengthRead = false;
    size_t length = 0;       // the declared length, when read
    std::string_view value;  // items: what the text holds of the value
    size_t textSize = 0;

    // Where an item's value or a group's items begin.
    size_t body() const { return offset + kHeadSize; }
    // Where the declared length ends; may lie past the end of the text.
    size_t declaredEnd() const { return body() + length; }
    bool cut() const { return declaredEnd() > textSize; }
    // The next step of a walk that steps over a group's length, so that a group's items follow
    // as items of their own: the binary interface's lookup, the masking, the tools.
    size_t next() const { return kind == Kind::Group ? body() : declaredEnd(); }
};

inline bool ReadLength(std::string_view field, Lengths lengths, size_t* length) {
    if (lengths == Lengths::AsAtoi) {
        const char text[kLengthSize + 1] = {field[0], field[1], field[2], field[3], '\0'};
        const int read = std::atoi(text);
        if (read < 0) return false;
        *length = static_cast<size_t>(read);
        return true;
    }
    size_t n = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    *length = n;
    return true;
}

// What stands at pos in text.
inline Step StepAt(std::string_view text, size_t pos, Lengths lengths) {
    Step s;
    s.offset = pos;
    s.textSize = text.size();
    if (pos >= text.size()) return s;
    s.tag = text.substr(pos, kTagSize);
    if (s.tag.size() < kTagSize) {
        s.kind = Step::Kind::TagCutShort;
        return s;
    }
    if (text.size() - pos < kHeadSize) {
        s.kind = Step::Kind::LengthCutShort;
        return s;
    }
    s.lengthRead = ReadLength(text.substr(pos + kTagSize, kLengthSize), lengths, &s.length);
    if (s.tag[0] == 'A') {
        s.kind = Step::Kind::Group;
        if (!s.lengthRead) s.length = 0;
        return s;
    }
    if (!s.lengthRead) {
        s.kind = Step::Kind::BadLength;
        return s;
    }
    s.kind = Step::Kind::Item;
    s.value = text.substr(s.body(), s.length);
    return s;
}

// A length field: 4 digits, more when the length does not fit (writers check kMaxLength).
inline std::string LengthField(size_t length) {
    char text[24];
    std::snprintf(text, sizeof text, "%04zu", length);
    return text;
}

}  // namespace walk

#endif
