/*
 * Turns containers and results into JSON, passing item values and malformed response text through
 * the card masking on the way. ResultJson() builds on the two container views: one looks up by
 * tag, the other keeps order, repeats and nesting depth.
 */
#include "tools/bridge/Json.h"

#include <sys/time.h>

#include <ctime>

#include "tracing/CardMask.h"

namespace bridge {

std::string Masked(const std::string& text) {
    return tracing::MaskCardNumbers(text);
}

Json ItemsJson(const veska::Container& container) {
    Json items = Json::object();
    // A repeated tag keeps its first value, and group entries are skipped since they have no value
    // of their own.
    for (const veska::Item& item : container)
        if (!item.group && !items.contains(item.tag)) items[item.tag] = Masked(item.value);
    return items;
}

Json ItemListJson(const veska::Container& container) {
    Json list = Json::array();
    for (const veska::Item& item : container) {
        Json j = {{"tag", item.tag}, {"depth", item.depth}};
        if (item.group)
            j["group"] = true;
        else
            j["value"] = Masked(item.value);
        list.push_back(std::move(j));
    }
    return list;
}

Json ResultJson(const veska::Result& result) {
    Json j = {
        {"code", result.code()},
        {"source", veska::toString(result.source())},
        {"ok", result.ok()},
        {"message", result.englishMessage()},
        {"message_fr", result.frenchMessage()},
        {"response", ItemsJson(result.response())},
        {"response_items", ItemListJson(result.response())},
    };
    // A malformed response may be missing from the parsed items, so its text is added, masked as a
    // whole.
    if (!result.responseWellFormed())
        j["response_text"] = tracing::MaskContainer(result.responseText());
    return j;
}

std::string Dump(const Json& value) {
    // Without the replace handler, dump() throws on invalid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string UtcNow() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm t {};
    gmtime_r(&tv.tv_sec, &t);
    char text[40];
    const size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
    // Microseconds are cut, not rounded: 45999 gives ".045Z".
    snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(tv.tv_usec / 1000));
    return text;
}

}  // namespace bridge
