// Prints the code's own tables as JSON, for scripts/check-docs: every configuration key with its
// default, every operation, every result code and the tools' exit statuses. The documents are
// checked against these, so that the tables stay the one source of each fact.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "message/ConfigKeys.h"
#include "message/Operations.h"
#include "message/ResultCodes.h"
#include "tools/common/ExitStatus.h"

namespace {

using Json = nlohmann::ordered_json;

// Empty for a key without a default: a text default of "", or a number below its range (a
// network port of 0, say).
std::string Default(const config::KeySpec& key) {
    if (key.kind == config::KeyKind::Text) return key.fallbackText;
    if (key.min <= key.max && key.fallback < key.min) return "";
    return std::to_string(key.fallback);
}

const char* Kind(config::KeyKind kind) {
    switch (kind) {
        case config::KeyKind::Seconds:
            return "seconds";
        case config::KeyKind::Integer:
            return "integer";
        case config::KeyKind::Text:
            return "text";
    }
    return "?";
}

}  // namespace

int main() {
    Json facts;
    Json keys = Json::array();
    for (const config::KeySpec* key : config::kAllKeys)
        keys.push_back({{"section", key->section},
                        {"name", key->name},
                        {"kind", Kind(key->kind)},
                        {"default", Default(*key)}});
    facts["keys"] = keys;
    Json sections = Json::array();
    for (const char* section : config::kSections) sections.push_back(section);
    facts["sections"] = sections;

    Json ops = Json::array();
    for (const operations::Operation& op : operations::kOperations)
        ops.push_back({{"name", op.name}, {"function", op.fct}});
    facts["operations"] = ops;

    Json results = Json::array();
    for (const VeskaConsts::ResultRow& row : VeskaConsts::kResults)
        results.push_back({{"code", row.code},
                           {"french", row.french != nullptr ? Json(row.french) : Json()},
                           {"english", row.english != nullptr ? Json(row.english) : Json()},
                           {"library", row.library}});
    facts["results"] = results;

    facts["exit_statuses"] = {{"ok", common::kExitOk},
                              {"refused", common::kExitRefused},
                              {"usage", common::kExitUsage},
                              {"failed", common::kExitFailed}};
    std::puts(facts.dump(2).c_str());
    return 0;
}
