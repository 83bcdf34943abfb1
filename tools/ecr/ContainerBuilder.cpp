/*
 * Turns KEY=VALUE arguments into a request container. add() checks each argument and keeps it in
 * order; build() appends them to the prefix and computes the group lengths, relying on the checks
 * that add() made.
 */
#include "tools/ecr/ContainerBuilder.h"

#include "tools/common/Container.h"

namespace ecr {

namespace {

constexpr size_t kKey = 4;
constexpr size_t kItemHead = 8;

}  // namespace

bool ContainerBuilder::add(const std::string& text, std::string& error) {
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
    // A group's content is given as separate arguments after it, so a value here would have no
    // place in the output.
    if (key[0] == 'A' && !value.empty()) {
        error = "the group " + key + " takes no value: write " + key + "= and its items after it";
        return false;
    }
    if (value.size() > common::kMaxItemValue) {
        error = "the value of " + key + " is longer than 9999 characters";
        return false;
    }
    items_.emplace_back(key, value);
    return true;
}

std::string ContainerBuilder::build(const std::string& prefix) const {
    std::string out = prefix;
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& [key, value] = items_[i];
        // Indexing is valid because add() accepts only 4-character keys.
        if (key[0] != 'A') {
            out += common::Item(key, value);
            continue;
        }
        // Counts head and value of each item up to the next group: A001=, 0004=12, 0005=abc gives
        // 10 + 11 = 21, written as "A0010021". Capped at 9999 so that the field stays 4 digits
        // wide.
        size_t body = 0;
        for (size_t j = i + 1; j < items_.size() && items_[j].first[0] != 'A'; ++j)
            body += kItemHead + items_[j].second.size();
        out +=
            key + common::LengthField(body > common::kMaxItemValue ? common::kMaxItemValue : body);
    }
    return out;
}

}  // namespace ecr
