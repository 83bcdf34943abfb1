#include "tools/ecr/Report.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "message/ResultCodes.h"
#include "tools/common/Container.h"
#include "tools/ecr/CardNumbers.h"

namespace ecr {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kResultKey = "0008";
constexpr const char* kTerminalResultKey = "000B";

using common::Node;

std::string FirstValue(const std::string& dc, const std::string& key) {
    return common::FirstValue(common::Read(dc), key);
}

// Every control byte as \xNN (\r as \x0D), as veska-ecr's reports have always written them.
std::string Shown(const std::string& v) {
    return common::Quote(Masked(v), common::ControlEscapes::Hex);
}

Json Nodes(const std::vector<Node>& nodes) {
    Json list = Json::array();
    for (const Node& n : nodes) {
        Json j;
        j["key"] = n.key;
        if (n.group) {
            j["items"] = Nodes(n.items);
        } else {
            j["value"] = Masked(n.value);
        }
        list.push_back(j);
    }
    return list;
}

}  // namespace

std::string Outcome::code() const {
    if (operation->outputs == Operation::Outputs::ResponseOnly)
        return FirstValue(response, kTerminalResultKey);
    return FirstValue(resultItem, kResultKey);
}

int Outcome::exitStatus() const {
    if (operation->outputs == Operation::Outputs::ResultOnly && resultItem.empty()) return 0;
    return code() == "0000" ? 0 : 1;
}

void PrintText(const Outcome& o, const Host& host) {
    (void)host;
    const std::string code = o.code();
    const char* message = code.empty() ? nullptr : VeskaConsts::resultMessage(code.c_str());
    std::cout << "result    ";
    if (o.operation->outputs == Operation::Outputs::ResultOnly && o.resultItem.empty()) {
        std::cout << "none: the abort request was sent, no answer is awaited\n";
    } else if (code.empty()) {
        std::cout << "none";
        if (!o.resultItem.empty()) std::cout << " (first output " << Shown(o.resultItem) << ")";
        std::cout << "\n";
    } else {
        std::cout << code << "  " << (message ? message : "(a code without a message)");
        if (o.operation->outputs == Operation::Outputs::ResponseOnly)
            std::cout << "  (the terminal's code, from its response: " << o.operation->name
                      << " has no result of its own)";
        std::cout << "\n";
    }

    if (o.operation->outputs != Operation::Outputs::ResultOnly) {
        const common::Container tree = common::Read(o.response);
        const char* label = "response  ";
        if (tree.nodes.empty() && tree.unread.empty()) std::cout << label << "(empty)\n";
        for (const Node& n : tree.nodes) {
            std::cout << label << n.key;
            if (!n.group) std::cout << " = " << Shown(n.value);
            std::cout << "\n";
            label = "          ";
            for (const Node& i : n.items)
                std::cout << "            " << i.key << " = " << Shown(i.value) << "\n";
        }
        if (!tree.ok()) std::cout << label << "not items: " << Shown(tree.unread) << "\n";
    }
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3f s", o.elapsedMs / 1000.0);
    std::cout << "elapsed   " << elapsed << "\n";
    if (!o.tracePath.empty()) std::cout << "trace     " << o.tracePath << "\n";
    std::cout.flush();
}

void PrintJson(const Outcome& o, const Host& host) {
    const std::string code = o.code();
    const char* message = code.empty() ? nullptr : VeskaConsts::resultMessage(code.c_str());
    Json j;
    j["operation"] = o.operation->name;
    j["function"] = o.operation->fct;
    j["port"] = o.port;
    j["dir"] = o.dir;
    j["configured"] = o.configured;
    j["request"] = MaskedContainer(o.request);
    j["display"] = host.display();
    j["receipt"] = host.receipt();
    Json inputs = Json::array();
    for (const auto& in : host.inputs())
        inputs.push_back({{"prompt", in.prompt}, {"answer", MaskedContainer(in.answer)}});
    j["inputs"] = inputs;
    j["result"] = code;
    j["message"] = message ? Json(message) : Json(nullptr);
    j["result_item"] = MaskedContainer(o.resultItem);
    if (o.operation->outputs != Operation::Outputs::ResultOnly) {
        j["response"] = MaskedContainer(o.response);
        const common::Container tree = common::Read(o.response);
        j["items"] = Nodes(tree.nodes);
        if (!tree.ok()) j["unread"] = Masked(tree.unread);
    }
    j["elapsed_ms"] = static_cast<long long>(o.elapsedMs + 0.5);
    j["trace"] = o.tracePath;
    j["exit_status"] = o.exitStatus();
    // Terminal texts are bytes: what is not UTF-8 is replaced rather than lost with the report.
    std::cout << j.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
}

}  // namespace ecr
