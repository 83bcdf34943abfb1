/*
 * Writes out each dialogue in memory, as the exact frames both sides must send. EchoTest and
 * Payment fill in an Operation and hand its parts to Build, which lays out the steps in line order
 * and passes every message through Frame. A later UpToTheWait needs the same acknowledged flag the
 * operation was built with.
 */
#include "bench/support/Dialogue.h"

#include <cstdio>

namespace bench {

namespace {

struct Request {
    std::string fct;
    std::string dc;
};

// The register's request, each terminal request with the register's empty answer, and the
// final response; in the acknowledged dialogue every message is acknowledged by its receiver.
Script Build(bool ack, const std::string& fct, const std::string& input,
             const std::vector<Request>& requests, const std::string& finalDc) {
    const std::string h = ack ? "FF1" : "FFF";
    Script s;
    auto ecr = [&s](const std::string& type, const std::string& data) {
        s.push_back({true, Frame(type, data)});
    };
    auto terminal = [&s](const std::string& type, const std::string& data) {
        s.push_back({false, Frame(type, data)});
    };
    ecr("IX", h + fct + input);
    if (ack) terminal("AK", "FF1" + fct);
    // Each request adds two steps, or four with acknowledgements, so Payment has 1 + 3 * 2 + 1 = 8
    // steps, or 2 + 3 * 4 + 2 = 16.
    for (const Request& r : requests) {
        terminal("IX", h + r.fct + r.dc);
        if (ack) ecr("AK", "FF1" + r.fct);
        ecr("IX", h + r.fct);
        if (ack) terminal("AK", "FF1" + r.fct);
    }
    terminal("IX", h + fct + finalDc);
    if (ack) ecr("AK", "FF1" + fct);
    return s;
}

std::string Receipt() {
    std::string text;
    const std::string line = "CARTE BANCAIRE   MONTANT    1,00 EUR  ";
    while (text.size() + line.size() <= 1000) text += line;
    // 26 lines of 38 characters make 988, and 12 dots fill up to the 1000 that the prefix below
    // ends in.
    text.append(1000 - text.size(), '.');
    return "00131000" + text;
}

}  // namespace

std::string Frame(const std::string& type, const std::string& data) {
    char length[8];
    // The length counts the header too: 15 marker, 2 type and 4 length characters. Data FFFF00F is
    // 7 long, which gives 0028.
    snprintf(length, sizeof length, "%04zu", data.size() + 21);
    return "DLEDLEDLEDLEDLE" + type + length + data;
}

Operation EchoTest(bool acknowledged) {
    Operation op;
    op.fct = "F00F";
    op.result = "000800040000";
    op.script = Build(acknowledged, op.fct, op.input, {}, "000B00040000");
    return op;
}

Operation Payment(bool acknowledged) {
    Operation op;
    op.fct = "F003";
    op.input = "00040004 100";
    op.result = "000800040000";
    op.script = Build(acknowledged, op.fct, op.input,
                      {{"F005", "00120005Carte"}, {"F005", "00120004Code"}, {"F006", Receipt()}},
                      "000B0004000000140003123");
    return op;
}

Script UpToTheWait(const Operation& op, bool acknowledged) {
    return Script(op.script.begin(), op.script.begin() + (acknowledged ? 2 : 1));
}

}  // namespace bench
