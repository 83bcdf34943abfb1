/*
 * Reads and builds containers: text made of items with a tag, a length and a value, where a
 * group's value is itself a run of items. The raw text and a flat list of items are kept side by
 * side; nesting shows only in each item's depth, and its offset points into the raw text. Parsing
 * fills the list recursively and keeps what came before a fault, while add and group append to
 * text and list together so that the two stay in step. Lookup and description then walk the list
 * alone.
 */
#include "veska/Container.h"

#include "tracing/CardMask.h"
#include "tracing/ContainerWalk.h"
#include "tracing/TraceEscape.h"

namespace veska {

namespace {

using Kind = walk::Step::Kind;

// add and group check against the public limit but write the walker's length field, so the two
// limits have to agree.
static_assert(Container::kMaxLength == walk::kMaxLength);

// reason points to a string literal, so it needs no owner.
struct Failure {
    const char* reason = nullptr;
    size_t offset = 0;
};

// Reads the items of raw[begin, end) at depth into items.
bool readLevel(std::string_view raw, size_t begin, size_t end, int depth, std::vector<Item>& items,
               Failure& failure) {
    // Cut at end but not at begin, so that positions and item offsets count from the start of the
    // whole text at each depth.
    const std::string_view level = raw.substr(0, end);
    size_t pos = begin;
    while (pos < end) {
        const walk::Step step = walk::StepAt(level, pos, walk::Lengths::Digits);
        if (step.kind == Kind::TagCutShort || step.kind == Kind::LengthCutShort) {
            failure = {"item header cut short", pos};
            return false;
        }
        Item item;
        item.tag = std::string(step.tag);
        item.offset = pos;
        item.depth = depth;
        if (step.kind == Kind::Group) {
            // Readers of the binary interface step over a group's length, so a terminal may
            // send one that does not fit: the group then runs to the end of what holds it.
            item.group = true;
            items.push_back(item);
            // Taken after the group's own entry was added, so that dropping a failed attempt
            // removes its members and keeps the group.
            const size_t mark = items.size();
            // First attempt, with the declared length. It is given up when that length is
            // unreadable, runs past the end, or holds items that do not parse. With "A001", length
            // 0099 and only the 12 bytes "000800040000" behind it, the group is read again below
            // up to the end, and 0008 becomes its member.
            if (step.lengthRead && !step.cut() &&
                readLevel(raw, step.body(), step.declaredEnd(), depth + 1, items, failure)) {
                pos = step.declaredEnd();
                continue;
            }
            items.resize(mark);
            // A fault in this second reading is final, and its failure overwrites the one left by
            // the first attempt.
            if (!readLevel(raw, step.body(), end, depth + 1, items, failure)) return false;
            pos = end;
            continue;
        }
        if (step.kind == Kind::BadLength) {
            failure = {"length is not 4 digits", pos};
            return false;
        }
        if (step.cut()) {
            failure = {"value runs past the end", pos};
            return false;
        }
        item.value = std::string(step.value);
        items.push_back(std::move(item));
        pos = step.next();
    }
    return true;
}

// The size is checked first, so that tag[0] exists for an empty tag too.
void checkTag(std::string_view tag, bool group) {
    if (tag.size() != walk::kTagSize) throw std::invalid_argument("a tag has 4 characters");
    if ((tag[0] == 'A') != group)
        throw std::invalid_argument(group ? "a group tag begins with \"A\""
                                          : "a tag beginning with \"A\" opens a group");
}

void escapeTo(std::string& out, std::string_view bytes) {
    tracing::AppendEscaped(out, bytes, tracing::Escapes::QuotedHex);
}

}  // namespace

ParseError::ParseError(const std::string& what, size_t offset)
    : std::runtime_error(what + " at offset " + std::to_string(offset)), offset_(offset) {}

// out, error and offset may each be null, and the last two are written only on failure.
bool Container::tryParse(std::string_view raw, Container* out, std::string* error, size_t* offset) {
    Container c;
    c.raw_ = std::string(raw);
    Failure failure;
    const bool ok = readLevel(raw, 0, raw.size(), 0, c.items_, failure);
    if (!ok) {
        if (error != nullptr) *error = failure.reason;
        if (offset != nullptr) *offset = failure.offset;
        // The text is cut at the start of the item that failed, so it ends where the items that
        // were read end.
        c.raw_.resize(failure.offset);
        // Groups whose items were cut keep the part that was read.
    }
    if (out != nullptr) *out = std::move(c);
    return ok;
}

Container Container::parse(std::string_view raw) {
    Container c;
    std::string error;
    size_t offset = 0;
    if (!tryParse(raw, &c, &error, &offset)) throw ParseError(error, offset);
    return c;
}

// Both checks come before any change, so a refused item leaves the container as it was.
Container& Container::add(std::string_view tag, std::string_view value) {
    checkTag(tag, false);
    if (value.size() > kMaxLength) throw std::length_error("a value has at most 9999 bytes");
    Item item;
    item.tag = std::string(tag);
    item.value = std::string(value);
    // Taken before the text grows: after "000800040000" at offset 0, the next item gets offset 12.
    item.offset = raw_.size();
    raw_.append(tag).append(walk::LengthField(value.size())).append(value);
    items_.push_back(std::move(item));
    return *this;
}

Container& Container::group(std::string_view tag, const Container& items) {
    checkTag(tag, true);
    if (items.raw_.size() > kMaxLength) throw std::length_error("a group has at most 9999 bytes");
    Item head;
    head.tag = std::string(tag);
    head.group = true;
    head.offset = raw_.size();
    // A member's offset counted from the start of its own container. In an empty container, a
    // group's member at offset 0 moves to 8, behind the group's tag and length, and its depth goes
    // from 0 to 1.
    const size_t contentStart = raw_.size() + walk::kHeadSize;
    raw_.append(tag).append(walk::LengthField(items.raw_.size())).append(items.raw_);
    items_.push_back(std::move(head));
    for (Item item : items.items_) {
        item.depth += 1;
        item.offset += contentStart;
        items_.push_back(std::move(item));
    }
    return *this;
}

Container& Container::group(
    std::string_view tag,
    std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
    Container inner;
    // Goes through add, so tags that open a group are refused here, before this container is
    // touched.
    for (const auto& [itemTag, value] : items) inner.add(itemTag, value);
    return group(tag, inner);
}

// The flat list makes this search reach into groups. The first of several equal tags wins, and a
// group's own tag never matches.
std::optional<std::string> Container::find(std::string_view tag) const {
    for (const Item& item : items_)
        if (!item.group && item.tag == tag) return item.value;
    return std::nullopt;
}

// An absent item and an empty one both give an empty string; find tells them apart.
std::string Container::value(std::string_view tag) const {
    return find(tag).value_or(std::string());
}

std::string Container::describe() const {
    std::string out;
    for (const Item& item : items_) {
        out.append(static_cast<size_t>(item.depth) * 2, ' ');
        escapeTo(out, item.tag);
        if (item.group) {
            out += " (group)\n";
            continue;
        }
        // The trace's own masking, on the item alone.
        const std::string masked =
            tracing::MaskContainer(item.tag + walk::LengthField(item.value.size()) + item.value)
                .substr(walk::kHeadSize);
        out += " = \"";
        escapeTo(out, masked);
        out += "\"\n";
    }
    return out;
}

}  // namespace veska
