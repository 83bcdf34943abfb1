// Where each value of a JSON text stands, so that a file that parses but says something wrong
// can be reported with its line. nlohmann's parser keeps no positions once it has parsed.
#ifndef VESKA_TOOLS_SIM_JSONLINES_H
#define VESKA_TOOLS_SIM_JSONLINES_H

#include <map>
#include <string>

namespace sim {

class JsonLines {
  public:
    // text must already be well-formed JSON. A key repeated in one object is reported through
    // duplicate() (the parser would silently keep only one of them).
    explicit JsonLines(const std::string& text);

    // The line (from 1) where the value at a JSON pointer ("/functions/F003/steps/0") begins;
    // the nearest enclosing value's line when the pointer is not in the text.
    int line(const std::string& pointer) const;

    bool hasDuplicate() const { return !duplicateKey_.empty(); }
    const std::string& duplicate() const { return duplicateKey_; }
    int duplicateLine() const { return duplicateLine_; }
    bool tooDeep() const { return tooDeep_; }

    static std::string Escape(const std::string& key);  // one JSON pointer token

  private:
    void value(const std::string& pointer, int depth);
    // Steps over commas to the next member of an object or array; false at its closing
    // character (taken) or at the end of the text.
    bool nextMember(char close);
    std::string string();
    void skipSpace();

    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
    std::map<std::string, int> lines_;
    std::string duplicateKey_;
    int duplicateLine_ = 0;
    bool tooDeep_ = false;
};

}  // namespace sim

#endif
