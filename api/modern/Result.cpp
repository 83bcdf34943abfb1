/*
 * Turns the two texts an operation leaves behind into a result: its code, where that code came
 * from, and a message for it. The source is worked out by comparing the code in the result item
 * with the one in the response, and success depends on both code and source.
 */
#include "veska/Result.h"

#include "api/modern/ResultText.h"

namespace veska {

namespace {

constexpr const char* kResultTag = "0008";
constexpr const char* kTerminalCodeTag = "000B";

// Reached only for a code that the response does not confirm. The three fixed codes count whether
// or not a response arrived; any other code is NoResultCode with a response and LineFailure
// without.
Source librarySource(const std::string& code, bool responseArrived) {
    if (code == "106B") return Source::Timeout;
    if (code == "1100") return Source::EmptyResponse;
    if (code == "106C") return Source::Busy;
    return responseArrived ? Source::NoResultCode : Source::LineFailure;
}

}  // namespace

Result Result::fromOutputs(std::string_view resultItem, std::string_view response,
                           bool abortRequest) {
    Result r;
    r.resultItem_ = std::string(resultItem);
    r.responseText_ = std::string(response);
    // A malformed response is still searched below through the items read before its fault;
    // wellFormed_ keeps the difference.
    r.wellFormed_ = Container::tryParse(response, &r.response_);
    Container item;
    Container::tryParse(resultItem, &item);
    r.code_ = item.value(kResultTag);
    // abortRequest matters only here: once there is a code, the code decides.
    if (r.code_.empty()) {
        r.source_ = abortRequest ? Source::AbortSent : Source::None;
        return r;
    }
    // The library puts a response in the second output only when one arrived; the code is
    // the terminal's when that response holds it.
    const std::string terminalCode = r.response_.value(kTerminalCodeTag);
    // With the result item "000800040000" and the response "000B00040000", both codes are 0000 and
    // the source is Terminal.
    if (!terminalCode.empty() && terminalCode == r.code_)
        r.source_ = Source::Terminal;
    else
        r.source_ = librarySource(r.code_, !response.empty());
    return r;
}

// The code 0000 is a success only when the terminal itself gave it. A sent abort request has no
// code and counts by its source.
bool Result::ok() const noexcept {
    return source_ == Source::AbortSent || (source_ == Source::Terminal && code_ == "0000");
}

std::string Result::frenchMessage() const {
    const char* text = detail::frenchMessage(code_.c_str());
    // The lookup may give null, from which a std::string must not be built.
    return text != nullptr ? text : "";
}

std::string Result::englishMessage() const {
    // Tested before the lookup, since this source always goes with an empty code.
    if (source_ == Source::AbortSent) return "Abort request sent.";
    const char* text = detail::englishMessage(code_.c_str());
    return text != nullptr ? text : "";
}

const char* toString(Source source) noexcept {
    switch (source) {
        case Source::Terminal:
            return "Terminal";
        case Source::Timeout:
            return "Timeout";
        case Source::LineFailure:
            return "LineFailure";
        case Source::NoResultCode:
            return "NoResultCode";
        case Source::EmptyResponse:
            return "EmptyResponse";
        case Source::Busy:
            return "Busy";
        case Source::AbortSent:
            return "AbortSent";
        case Source::None:
            return "None";
    }
    // Reached only for a value outside the enumerators.
    return "None";
}

}  // namespace veska
