// The library's values as the bridge's JSON: containers item by item and results, every value
// with its card numbers masked (tracing/CardMask.h, compiled into the bridge as veska-ecr does:
// the public Container::describe() masks too, but only as lines for people).
#ifndef VESKA_TOOLS_BRIDGE_JSON_H
#define VESKA_TOOLS_BRIDGE_JSON_H

#include <nlohmann/json.hpp>
#include <string>

#include "veska/Container.h"
#include "veska/Result.h"

namespace bridge {

using Json = nlohmann::ordered_json;

std::string Masked(const std::string& text);
// {"TAG": value, ...}: the first value of each tag, as Container::find reads them.
Json ItemsJson(const veska::Container& container);
// [{"tag", "value", "group", "depth"}, ...] in reading order.
Json ItemListJson(const veska::Container& container);
// code, source, ok, messages, the final response.
Json ResultJson(const veska::Result& result);
// Containers are bytes, not always UTF-8: what does not decode is replaced.
std::string Dump(const Json& value);
// The time now, UTC, ISO 8601 with milliseconds, as the journal writes it.
std::string UtcNow();

}  // namespace bridge

#endif
