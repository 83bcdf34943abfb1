/*
 * Decides whether the configured connection mode is one the library accepts, and explains a
 * refusal. The names, descriptions and keys in the messages come from the library's table of line
 * kinds, so the advice follows that table. A quiet companion query answers whether the mode is the
 * network one, without reporting anything.
 */
#include "tools/ecr/doctor/ConnectionMode.h"

#include <string>

#include "message/LineKinds.h"
#include "tools/ecr/doctor/Text.h"

namespace doctor {

namespace {

// "RS232 and TCP", and how each is written with what it is for.
std::string modeNames() {
    std::string names;
    for (size_t i = 0; i < config::kLineKindCount; ++i) {
        // The last name is joined with "and", earlier ones with commas: three kinds would read "A,
        // B and C".
        if (i != 0) names += i + 1 == config::kLineKindCount ? " and " : ", ";
        names += config::kLineKinds[i].support;
    }
    return names;
}

// Gives the exact line to write for each kind, joined with "or", as the remedy for an unsupported
// mode.
std::string mendWritings() {
    std::string out;
    for (size_t i = 0; i < config::kLineKindCount; ++i) {
        const config::LineKind& kind = config::kLineKinds[i];
        if (i != 0) out += " or ";
        out += std::string("Support = ") + kind.support + " (" + kind.what + ")";
    }
    return "write " + out + " in [NETWORK]";
}

// The kind whose name Support spells in another case, or nullptr.
const config::LineKind* kindInAnotherCase(const std::string& support) {
    for (const config::LineKind& kind : config::kLineKinds)
        if (lower(support) == lower(kind.support)) return &kind;
    return nullptr;
}

// Lists the keys that this kind reads, in section:name form.
std::string keyNames(const config::LineKind& kind) {
    std::string out;
    for (size_t i = 0; i < kind.keyCount; ++i)
        out += (i != 0 ? ", " : "") + std::string(kind.keys[i]->lookup);
    return out;
}

}  // namespace

bool checkConnectionMode(Report& r, const Config& c) {
    r.heading("Connection mode");
    const std::string support = c.text(config::kSupport.lookup, config::kSupport.fallbackText);
    const std::string first = config::kLineKinds[0].support;
    // A 20-character buffer holds 19 characters and the terminator, so a length of 20 is already
    // refused. This comes before the lookup so that the length is named as the cause.
    if (support.size() >= kNameBuffer) {
        r.fail("NETWORK:Support is " + std::to_string(support.size()) +
                   " characters long; the library takes at most 19 and refuses it: no operation "
                   "reaches the terminal",
               "write Support = " + first + " in [NETWORK]");
        return false;
    }
    const config::LineKind* kind = config::LineKindNamed(support);
    if (kind == nullptr) {
        // The exact lookup has failed by now, so a match here differs in case alone, and the
        // message can name the right spelling.
        const config::LineKind* near = kindInAnotherCase(support);
        r.fail("connection mode " + inQuotes(support) +
                   (near != nullptr ? " is not written " + std::string(near->support) +
                                          " (the library compares case-sensitively)"
                                    : " is not supported: the modes are " + modeNames()) +
                   "; no operation reaches the terminal",
               mendWritings());
        return false;
    }
    r.ok(support);
    r.info(std::string("a ") + kind->what + ": " + kind->built + "; it reads " + keyNames(*kind));
    return true;
}

// An unsupported mode gives false, just as a serial one does, so false alone does not prove a
// serial line.
bool isNetwork(const Config& c) {
    const config::LineKind* kind =
        config::LineKindNamed(c.text(config::kSupport.lookup, config::kSupport.fallbackText));
    return kind != nullptr && kind->id == config::LineKindId::Network;
}

}  // namespace doctor
