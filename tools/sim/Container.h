// Data containers as the simulated terminal builds and shows them: items of a 4-character key,
// a 4-digit length and the value; keys beginning with "A" open groups.
#ifndef VESKA_TOOLS_SIM_CONTAINER_H
#define VESKA_TOOLS_SIM_CONTAINER_H

#include <string>

namespace sim {

constexpr size_t kMaxItemValue = 9999;

// A group is Item(tag, its items): readers step over a tag's length, so the items follow as
// items of their own.
std::string Item(const std::string& key, const std::string& value);
// The value of the first item with key, or "" when there is none.
std::string ItemValue(const std::string& dc, const std::string& key);

// One line for a log: 0020="Inserez carte" A001{ 0016="1" }; a text that is not a run of
// items is shown quoted as it is.
std::string Describe(const std::string& dc);
// The bytes between double quotes, with \" \\ \r \n \t and \xNN for the other control bytes.
std::string Quote(const std::string& bytes);

}  // namespace sim

#endif
