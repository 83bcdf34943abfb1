// The host side of an operation: the library's display, print and input callbacks. Display
// lines and the receipt are shown as they arrive (or kept for the JSON report); input requests
// are answered from --input values, then from standard input.
//
// An answer is sent to the terminal as the container of item 0022 holding the text (the item
// of the input request's own prompt), or, with --input-raw, as the text itself.
#ifndef VESKA_TOOLS_ECR_HOST_H
#define VESKA_TOOLS_ECR_HOST_H

#include <string>
#include <vector>

namespace ecr {

class Host {
  public:
    struct Input {
        std::vector<std::string> prompt;
        std::string answer;  // the container sent back
    };

    // Callbacks are plain functions: they reach the one host of the process through this.
    static Host& Get();
    void configure(bool quietOutput, const std::vector<std::string>& answers, bool rawAnswers);

    static int OnDisplay(std::string* dc);
    static int OnPrint(std::string* dc);
    static int OnInput(std::string dc, std::string* answer, std::string* spare);

    // Closes a receipt being shown.
    void endReceipt();

    const std::vector<std::string>& display() const { return display_; }
    const std::vector<std::string>& receipt() const { return receipt_; }
    const std::vector<Input>& inputs() const { return inputs_; }

    static std::string InputItem(const std::string& text);

  private:
    Host() = default;
    std::string nextAnswer(const std::vector<std::string>& prompt);

    bool quiet_ = false;
    bool rawAnswers_ = false;
    std::vector<std::string> answers_;
    size_t nextAnswer_ = 0;
    bool inReceipt_ = false;
    std::vector<std::string> display_;
    std::vector<std::string> receipt_;
    std::vector<Input> inputs_;
};

}  // namespace ecr

#endif
