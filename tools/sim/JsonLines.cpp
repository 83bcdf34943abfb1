/*
 * Walks a JSON text once, in the constructor, and notes the line on which each value begins, keyed
 * by its JSON pointer. value() calls itself for members and elements, while nextMember(), string()
 * and skipSpace() move the shared position pos_ and line count line_ along the text. Later line()
 * calls look only at the finished map. The walk checks no syntax, so a parser must have accepted
 * the text first.
 */
#include "tools/sim/JsonLines.h"

#include <set>

namespace sim {

namespace {
// Deeper than any scenario; keeps the walk's recursion bounded on hostile input.
constexpr int kMaxDepth = 64;
}  // namespace

JsonLines::JsonLines(const std::string& text) : text_(text) {
    value("", 0);
}

// Cuts the last token off until a recorded pointer is left: if "/functions/F003/steps/7" is
// absent, "/functions/F003/steps" is tried next. A pointer that is not empty must therefore start
// with a slash.
int JsonLines::line(const std::string& pointer) const {
    std::string p = pointer;
    for (;;) {
        auto it = lines_.find(p);
        if (it != lines_.end()) return it->second;
        if (p.empty()) return 1;
        p.erase(p.rfind('/'));
    }
}

std::string JsonLines::Escape(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

void JsonLines::skipSpace() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\n') {
            ++line_;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            break;
        }
        ++pos_;
    }
}

// Expects pos_ on the opening quote and leaves it past the closing one. No newline is counted
// here, since well-formed JSON has none inside a string.
std::string JsonLines::string() {
    std::string out;
    ++pos_;  // the opening quote
    while (pos_ < text_.size() && text_[pos_] != '"') {
        if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
            // Keys are compared in their written form; escapes in keys are rare enough.
            out += text_[pos_++];
        }
        out += text_[pos_++];
    }
    ++pos_;
    return out;
}

bool JsonLines::nextMember(char close) {
    for (;;) {
        skipSpace();
        if (pos_ >= text_.size()) return false;
        if (text_[pos_] == close) {
            ++pos_;
            return false;
        }
        if (text_[pos_] != ',') return true;
        ++pos_;
    }
}

void JsonLines::value(const std::string& pointer, int depth) {
    skipSpace();
    if (pos_ >= text_.size()) return;
    // emplace() does not overwrite, so with a repeated key the first value's line stays.
    lines_.emplace(pointer, line_);
    if (depth > kMaxDepth) {
        tooDeep_ = true;
        // At the end of the text each nextMember() loop still open returns false, which stops the
        // whole walk.
        pos_ = text_.size();
        return;
    }
    const char c = text_[pos_];
    if (c == '{') {
        ++pos_;
        std::set<std::string> keys;
        while (nextMember('}')) {
            const int keyLine = line_;
            const std::string key = string();
            if (!keys.insert(key).second && duplicateKey_.empty()) {
                duplicateKey_ = key;
                duplicateLine_ = keyLine;
            }
            skipSpace();
            ++pos_;  // the colon
            value(pointer + "/" + Escape(key), depth + 1);
        }
    } else if (c == '[') {
        ++pos_;
        int index = 0;
        while (nextMember(']')) value(pointer + "/" + std::to_string(index++), depth + 1);
    } else if (c == '"') {
        string();
    } else {
        while (pos_ < text_.size() &&
               std::string(",]} \t\r\n").find(text_[pos_]) == std::string::npos)
            ++pos_;
    }
}

}  // namespace sim
