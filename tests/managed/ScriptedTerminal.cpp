// A payment terminal on a pty for tests written in other languages: it reads a script on
// standard input up to a line "start", prints the pty path on the first line of standard
// output, plays the script, then prints every frame the cash register sent ("frame <bytes>"),
// every failure ("fail <what>") and "end". It keeps the pty until its standard input closes:
// closing the master end discards what the register has not read yet. Exit status 0 when the
// script ran without failure.
//
// Usage: veska-scripted-terminal [--ack] [--crc] [--timeout MS] < script
// Script lines (a container runs to the end of the line; \xHH and \\ are escapes):
//   receive FCT           the register's request (acknowledged in the acknowledged dialogue)
//   request FCT DC        a terminal request, then the register's answer
//   respond FCT DC        the final response
//   send FCT DC           one message, nothing awaited
//   expect TYPE [FCT]     one frame from the register
//   silence MS            nothing may arrive for MS milliseconds
//   pause MS
//   hangup
// Empty lines and lines starting with '#' are skipped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/peer/TerminalPeer.h"

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string escape(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// The word after the verb, and what follows its one separating space.
void split(const std::string& rest, std::string& word, std::string& tail) {
    size_t space = rest.find(' ');
    word = rest.substr(0, space);
    tail = space == std::string::npos ? "" : rest.substr(space + 1);
}

bool addStep(peer::TerminalPeer& term, const std::string& line) {
    size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    std::string word, tail;
    split(rest, word, tail);
    if (verb == "receive") {
        term.receiveRequest(word);
    } else if (verb == "request") {
        term.request({word, unescape(tail)});
    } else if (verb == "respond") {
        term.respond(word, unescape(tail));
    } else if (verb == "send") {
        term.sendMessage(word, unescape(tail));
    } else if (verb == "expect") {
        term.expect(word, tail);
    } else if (verb == "silence") {
        term.expectSilence(std::atoi(word.c_str()));
    } else if (verb == "pause") {
        term.pause(std::atoi(word.c_str()));
    } else if (verb == "hangup") {
        term.hangUp();
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool ack = false, crc = false;
    // The script's clock starts before the register's process has made its API object: on a
    // busy machine that alone can take seconds. A script that runs as written never waits
    // these out.
    int timeoutMs = 40000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ack") == 0) {
            ack = true;
        } else if (std::strcmp(argv[i], "--crc") == 0) {
            crc = true;
        } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeoutMs = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: " << argv[0] << " [--ack] [--crc] [--timeout MS] < script\n";
            return 2;
        }
    }

    peer::TerminalPeer term(ack, crc);
    term.frameWait(20000);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "start") break;
        if (line.empty() || line[0] == '#') continue;
        if (!addStep(term, line)) {
            std::cerr << "unknown step: " << line << "\n";
            return 2;
        }
    }
    std::cout << term.path() << std::endl;

    term.start();
    std::string failures = term.finish(timeoutMs);
    for (const auto& raw : term.received()) std::cout << "frame " << escape(raw) << "\n";
    std::istringstream lines(failures);
    while (std::getline(lines, line)) std::cout << "fail " << line << "\n";
    std::cout << "end" << std::endl;
    while (std::getline(std::cin, line)) {
    }
    return failures.empty() ? 0 : 1;
}
