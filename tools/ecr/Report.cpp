/*
 * Judges a finished operation and prints it, either as aligned text or as one JSON object. Both
 * printers rely on the same Outcome methods: code picks the result code out of the raw outputs,
 * libraryFailure classifies it, and exitStatus builds on both. Values from the outputs and the
 * request go through the masking functions before they are printed. An Outcome must have its
 * operation set before any of these are used, since they read it without a null check.
 */
#include "tools/ecr/Report.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "message/ResultCodes.h"
#include "tools/common/Container.h"
#include "tools/common/ExitStatus.h"
#include "tools/ecr/CardNumbers.h"

namespace ecr {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kResultKey = "0008";
constexpr const char* kTerminalResultKey = "000B";
constexpr const char* kDoctorHint = "run: veska-ecr doctor";

using common::Node;

std::string FirstValue(const std::string& dc, const std::string& key) {
    return common::FirstValue(common::Read(dc), key);
}

// Every control byte as \xNN (\r as \x0D), as veska-ecr's reports have always written them.
std::string Shown(const std::string& v) {
    return common::Quote(Masked(v), common::ControlEscapes::Hex);
}

// An item's value, masked by what the item is.
std::string ShownItem(const std::string& key, const std::string& v) {
    return common::Quote(MaskedItem(key, v), common::ControlEscapes::Hex);
}

// Calls itself for groups, so the JSON keeps the full depth of the container. Starting from an
// explicit array makes an empty list print as [] rather than null.
Json Nodes(const std::vector<Node>& nodes) {
    Json list = Json::array();
    for (const Node& n : nodes) {
        Json j;
        j["tag"] = n.key;
        if (n.group) {
            j["group"] = true;
            j["items"] = Nodes(n.items);
        } else {
            j["value"] = MaskedItem(n.key, n.value);
        }
        list.push_back(j);
    }
    return list;
}

}  // namespace

// Reads the container afresh on each call. An operation with only a response has no result item,
// so its code is looked up under another key in the response.
std::string Outcome::code() const {
    if (operation->outputs == Operation::Outputs::ResponseOnly)
        return FirstValue(response, kTerminalResultKey);
    return FirstValue(resultItem, kResultKey);
}

bool Outcome::libraryFailure() const {
    // Must come first: an operation with only a result that returned nothing has succeeded, yet
    // its missing code would count as a failure in the test below.
    if (operation->outputs == Operation::Outputs::ResultOnly && resultItem.empty()) return false;
    const std::string c = code();
    // A missing code counts as a failure, as does any code obtained while the API was not
    // configured. Otherwise the library's own table decides whether the code is its own or the
    // terminal's.
    if (!configured || c.empty()) return true;
    return VeskaConsts::madeByLibrary(c.c_str());
}

int Outcome::exitStatus() const {
    // Tested before the code is compared, because an empty code is not "0000" and would end as a
    // refusal.
    if (operation->outputs == Operation::Outputs::ResultOnly && resultItem.empty())
        return common::kExitOk;
    // Library failures are taken out first, so that what remains is the terminal's verdict: "0000"
    // is accepted, anything else is a refusal.
    if (libraryFailure()) return common::kExitFailed;
    return code() == "0000" ? common::kExitOk : common::kExitRefused;
}

namespace {

// What the trace says about a library failure, for a person.
void PrintCause(const Outcome& o) {
    const char* label = "cause     ";
    if (o.tracePath.empty()) {
        std::cout << label << "not traced: there is no Log/ directory in " << o.dir << "\n";
    } else if (o.cause.empty()) {
        // The trace exists but held no recognised failure line, so the reader is told how to get
        // more detail.
        std::cout << label
                  << "none in the trace (TRCMODE = 255 in the configuration traces more)\n";
    }
    for (const std::string& line : o.cause) {
        std::string text = line;
        // A trace line is text, but a terminal's bytes could be in it.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        std::cout << label << text << "\n";
        // Blanks of the same width as the label, so further lines align under the first and the
        // label appears once.
        label = "          ";
    }
}

}  // namespace

void PrintText(const Outcome& o, const Host& host) {
    (void)host;
    const std::string code = o.code();
    // No lookup for an empty code. A null message is also possible for a code without a text, and
    // both printers allow for it.
    const char* message = code.empty() ? nullptr : VeskaConsts::resultMessage(code.c_str());
    std::cout << "result    ";
    if (o.operation->outputs == Operation::Outputs::ResultOnly && o.resultItem.empty()) {
        std::cout << "none: the abort request was sent, no answer is awaited\n";
    } else if (code.empty()) {
        std::cout << "none";
        // There is no code, but the output may still explain why, so it is shown raw, masked and
        // with control bytes escaped.
        if (!o.resultItem.empty()) std::cout << " (first output " << Shown(o.resultItem) << ")";
        std::cout << "\n";
    } else {
        std::cout << code << "  " << (message ? message : "(a code without a message)");
        if (o.operation->outputs == Operation::Outputs::ResponseOnly)
            std::cout << "  (the terminal's code, from its response: " << o.operation->name
                      << " has no result of its own)";
        std::cout << "\n";
    }
    if (o.libraryFailure()) PrintCause(o);

    // An operation with only a result has no second output, so nothing is printed about a
    // response, not even "(empty)".
    if (o.operation->outputs != Operation::Outputs::ResultOnly) {
        const common::Container tree = common::Read(o.response);
        const char* label = "response  ";
        if (tree.nodes.empty() && tree.unread.empty()) std::cout << label << "(empty)\n";
        for (const Node& n : tree.nodes) {
            std::cout << label << n.key;
            if (!n.group) std::cout << " = " << ShownItem(n.key, n.value);
            std::cout << "\n";
            label = "          ";
            for (const Node& i : n.items)
                std::cout << "            " << i.key << " = " << ShownItem(i.key, i.value) << "\n";
        }
        // What could not be read as items is still shown, so a damaged response is not mistaken
        // for a short one.
        if (!tree.ok()) std::cout << label << "not items: " << Shown(tree.unread) << "\n";
    }
    char elapsed[32];
    // Milliseconds to seconds with three decimals: 1234.0 becomes "1.234 s".
    std::snprintf(elapsed, sizeof elapsed, "%.3f s", o.elapsedMs / 1000.0);
    std::cout << "elapsed   " << elapsed << "\n";
    if (!o.tracePath.empty()) std::cout << "trace     " << o.tracePath << "\n";
    if (o.libraryFailure()) std::cout << kDoctorHint << "\n";
    std::cout.flush();
}

void PrintJson(const Outcome& o, const Host& host) {
    const std::string code = o.code();
    const char* message = code.empty() ? nullptr : VeskaConsts::resultMessage(code.c_str());
    Json j;
    j["kind"] = "operation";
    j["name"] = o.operation->name;
    j["fct"] = o.operation->fct;
    j["port"] = o.port;
    j["dir"] = o.dir;
    j["configured"] = o.configured;
    j["request"] = MaskedContainer(o.request);
    j["display"] = host.display();
    j["receipt"] = host.receipt();
    // An explicit array, so that a run without prompts gives [] and scripts can loop over it
    // without a null test.
    Json inputs = Json::array();
    for (const auto& in : host.inputs())
        inputs.push_back({{"prompt", in.prompt}, {"answer", MaskedContainer(in.answer)}});
    j["inputs"] = inputs;
    j["result"] = {{"item", MaskedContainer(o.resultItem)},
                   {"code", code},
                   {"message", message ? Json(message) : Json(nullptr)}};
    if (o.operation->outputs != Operation::Outputs::ResultOnly) {
        j["response"] = MaskedContainer(o.response);
        const common::Container tree = common::Read(o.response);
        j["items"] = Nodes(tree.nodes);
        if (!tree.ok()) j["unreadable"] = Masked(tree.unread);
    }
    // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 gives 13, where the cast
    // alone would give 12.
    j["duration_ms"] = static_cast<long long>(o.elapsedMs + 0.5);
    j["trace"] = o.tracePath;
    j["cause"] = o.cause;
    j["exit_status"] = o.exitStatus();
    // Terminal texts are bytes: what is not UTF-8 is replaced rather than lost with the report.
    std::cout << j.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
    // Sent to stderr so that stdout holds nothing but the JSON object and can be parsed whole.
    if (o.libraryFailure()) std::cerr << "veska-ecr: " << kDoctorHint << "\n";
}

}  // namespace ecr
