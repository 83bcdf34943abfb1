// A data container: the request and response data of every operation, as items of a
// 4-character tag, a 4-digit length and the value. A tag beginning with "A" opens a group,
// whose length field counts the bytes of its items.
//
// Build:
//   veska::Container request;
//   request.add("0004", "000000001250").group("A001", veska::Container().add("0021", "X"));
//   api->Payment(request.raw(), &result, &response);      // the binary interface takes raw()
// Read:
//   veska::Container response = veska::Container::parse(text);   // throws veska::ParseError
//   std::string code = response.value("000B");                  // "" when absent
//   for (const veska::Item& item : response) ...                 // every item, in order
//
// The tags and what their values mean are the terminal's (docs/data-items.md); the library
// neither checks nor changes them. A Container is a value: copy it freely; it is not locked.
#ifndef VESKA_CONTAINER_H
#define VESKA_CONTAINER_H

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veska/Export.h"

namespace veska {

// One item in reading order. A group's own entry has group set and an empty value; the items
// inside it follow with depth one more.
struct Item {
    std::string tag;
    std::string value;
    bool group = false;
    int depth = 0;
    size_t offset = 0;  // where the item begins in raw()
};

// A text that is not a well-formed container. offset() is where the item that could not be
// read begins.
class VESKA_MODERN_EXPORT ParseError : public std::runtime_error {
  public:
    ParseError(const std::string& what, size_t offset);
    size_t offset() const noexcept { return offset_; }

  private:
    size_t offset_;
};

class VESKA_MODERN_EXPORT Container {
  public:
    // The longest value (and group) a 4-digit length can carry.
    static constexpr size_t kMaxLength = 9999;

    Container() = default;

    // Reads every item; throws ParseError on a length that is not 4 digits (a minus sign
    // included) or an item cut short by the end. Never reads past the end of the text.
    static Container parse(std::string_view raw);
    // The same without exceptions: false on bad input, with *error and *offset set and
    // *out holding the items read before it.
    static bool tryParse(std::string_view raw, Container* out, std::string* error = nullptr,
                         size_t* offset = nullptr);

    // Appends an item. The tag must have 4 characters and must not begin with "A" (that opens
    // a group); the value at most kMaxLength bytes. Throws std::invalid_argument or
    // std::length_error otherwise.
    Container& add(std::string_view tag, std::string_view value);
    // Appends a group: a tag beginning with "A", then the items of `items`.
    Container& group(std::string_view tag, const Container& items);
    Container& group(std::string_view tag,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> items);

    // The value of the first item with this tag in reading order, inside a group or not: the
    // rule of the binary interface's getTagValue. Group tags are never matched.
    std::optional<std::string> find(std::string_view tag) const;
    // find(), or "" when the tag is absent.
    std::string value(std::string_view tag) const;
    bool contains(std::string_view tag) const { return find(tag).has_value(); }

    // The bytes, exactly as built or as parsed, for the binary interface and the wire.
    const std::string& raw() const noexcept { return raw_; }
    // One line per item, groups indented, control bytes escaped and card numbers masked: for
    // logs and screens, never for the wire.
    std::string describe() const;

    const std::vector<Item>& items() const noexcept { return items_; }
    std::vector<Item>::const_iterator begin() const noexcept { return items_.begin(); }
    std::vector<Item>::const_iterator end() const noexcept { return items_.end(); }
    size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }

    friend bool operator==(const Container& a, const Container& b) { return a.raw_ == b.raw_; }
    friend bool operator!=(const Container& a, const Container& b) { return !(a == b); }

  private:
    std::string raw_;
    std::vector<Item> items_;
};

}  // namespace veska

#endif
