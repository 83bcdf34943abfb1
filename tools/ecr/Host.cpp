/*
 * Answers the library's display, print and input callbacks for the one Host of the process. Each
 * callback splits its container into masked lines, shows them unless quiet, and keeps them for a
 * later report. Printed lines gather in a framed receipt that stays open across print calls until
 * a display, an input request or endReceipt closes it. Answers come from the configured list
 * first, then from standard input.
 */
#include "tools/ecr/Host.h"

#include <unistd.h>

#include <iostream>

#include "tools/common/Container.h"
#include "tools/ecr/CardNumbers.h"

namespace ecr {

namespace {

constexpr const char* kInputItem = "0022";
constexpr const char* kReceiptRule = "  ------------------------------------";

// Every item's value in order, groups left out: the lines of a display or print request. A
// container that is not items at all is one line as it is.
std::vector<std::string> Lines(const std::string& dc) {
    const common::Container c = common::Read(dc);
    // Only a non-empty text is kept whole; an empty container gives no lines, and the display and
    // print callbacks then put in one empty line.
    if (c.nodes.empty() && !dc.empty()) return {Masked(dc)};
    std::vector<std::string> lines;
    for (const common::Node& n : c.nodes) {
        if (!n.group) lines.push_back(MaskedItem(n.key, n.value));
        for (const common::Node& i : n.items) lines.push_back(MaskedItem(i.key, i.value));
    }
    // The part that could not be read still appears, masked, as the last line.
    if (!c.ok()) lines.push_back(Masked(c.unread));
    return lines;
}

}  // namespace

Host& Host::Get() {
    static Host host;
    return host;
}

// Call it before the first input request: the position in the answers is not set back.
void Host::configure(bool quietOutput, const std::vector<std::string>& answers, bool rawAnswers) {
    quiet_ = quietOutput;
    answers_ = answers;
    rawAnswers_ = rawAnswers;
}

std::string Host::InputItem(const std::string& text) {
    return common::Item(kInputItem, text);
}

int Host::OnDisplay(std::string* dc) {
    Host& h = Get();
    h.endReceipt();
    std::vector<std::string> lines = Lines(dc ? *dc : "");
    if (lines.empty()) lines.push_back("");
    for (const auto& l : lines) {
        h.display_.push_back(l);
        if (!h.quiet_) std::cout << "display   " << l << "\n";
    }
    std::cout.flush();
    return 0;
}

int Host::OnPrint(std::string* dc) {
    Host& h = Get();
    std::vector<std::string> lines = Lines(dc ? *dc : "");
    if (lines.empty()) lines.push_back("");
    // Only the first print of a receipt draws the upper rule; later ones continue inside the same
    // frame.
    if (!h.quiet_ && !h.inReceipt_) std::cout << kReceiptRule << "\n";
    h.inReceipt_ = true;
    for (const auto& l : lines) {
        h.receipt_.push_back(l);
        if (!h.quiet_) std::cout << "  | " << l << "\n";
    }
    std::cout.flush();
    return 0;
}

int Host::OnInput(std::string dc, std::string* answer, std::string* spare) {
    (void)spare;
    Host& h = Get();
    h.endReceipt();
    Input in;
    in.prompt = Lines(dc);
    in.answer = h.nextAnswer(in.prompt);
    if (answer != nullptr) *answer = in.answer;
    h.inputs_.push_back(in);
    return 0;
}

std::string Host::nextAnswer(const std::vector<std::string>& prompt) {
    std::string text;
    // With two configured answers, the third request is the first to read standard input.
    if (nextAnswer_ < answers_.size()) {
        text = answers_[nextAnswer_++];
        if (!quiet_) {
            for (const auto& p : prompt) std::cout << "input     " << p << "\n";
            std::cout << "answer    " << Masked(text) << "\n";
            std::cout.flush();
        }
    } else {
        // The prompt goes to standard error so that a --json report stays clean.
        for (const auto& p : prompt) std::cerr << "input     " << p << "\n";
        if (isatty(STDIN_FILENO)) std::cerr << "answer  > ";
        std::cerr.flush();
        // At end of input the text is empty, yet without rawAnswers_ it is still wrapped as an
        // item.
        if (!std::getline(std::cin, text)) {
            text.clear();
            std::cerr << "(no answer on standard input: an empty one is sent)\n";
        }
    }
    return rawAnswers_ ? text : InputItem(text);
}

// Does nothing when no receipt is open, so callers need not check first.
void Host::endReceipt() {
    if (inReceipt_ && !quiet_) std::cout << kReceiptRule << "\n";
    inReceipt_ = false;
}

}  // namespace ecr
