// The outcome of one operation: its 4-character result code, where the code came from, the
// texts that go with it and the terminal's final response.
//
//   veska::Result r = terminal.payment(request);
//   if (r.ok()) ... else show(r.englishMessage());   // or r.frenchMessage()
//   std::string receipt = r.response().value("0010");
//
// The code is the terminal's whenever a final response carried one ("000B"); otherwise the
// library's: "106B" no answer in time, "1068" a line failure or a response without a code,
// "1100" an empty final response, "106C" another operation was under way. Abort requests
// have no code: they succeed when they are sent.
#ifndef VESKA_RESULT_H
#define VESKA_RESULT_H

#include <string>
#include <string_view>

#include "veska/Container.h"
#include "veska/Export.h"

namespace veska {

enum class Source {
    Terminal,       // the code of the terminal's final response
    Timeout,        // "106B": the terminal did not answer in time
    LineFailure,    // "1068": no usable line, a refused or malformed exchange, an unexpected reply
    NoResultCode,   // "1068": a final response without a result code (response() has it)
    EmptyResponse,  // "1100": a final response without data
    Busy,           // "106C": another operation was under way; nothing was sent
    AbortSent,      // an abort request went out; no answer is awaited
    None,           // no result item at all (an abort that could not be sent gives "1068")
};

namespace detail {
struct ResultOf;
}

class VESKA_MODERN_EXPORT Result {
  public:
    Result() = default;
    // From the two outputs of a binary-interface operation: the result item ("0008" "0004"
    // <code>, or "") and the final response container. abortRequest: the operation was Abort,
    // whose success leaves the result item empty.
    static Result fromOutputs(std::string_view resultItem, std::string_view response,
                              bool abortRequest = false);

    const std::string& code() const noexcept { return code_; }
    Source source() const noexcept { return source_; }
    // "0000" from the terminal, or an abort request sent.
    bool ok() const noexcept;

    // The message of the result table for the code ("" for a code without one), as UTF-8.
    std::string frenchMessage() const;
    std::string englishMessage() const;

    // The final response, read item by item; responseText() has its exact bytes, even when
    // they are not a well-formed container (responseWellFormed() is then false).
    const Container& response() const noexcept { return response_; }
    const std::string& responseText() const noexcept { return responseText_; }
    bool responseWellFormed() const noexcept { return wellFormed_; }
    // The result item as the binary interface returns it.
    const std::string& resultItem() const noexcept { return resultItem_; }

    // The operation's request reached the terminal's line.
    bool requestSent() const noexcept { return requestSent_; }
    // A request that moves money or closes the day went out and no final answer came ("106B",
    // or "1068" in the middle of the dialogue): what the terminal did is not known. The journal
    // entry journalEntry() is then in doubt; settle it before trying again.
    bool unknown() const noexcept { return unknown_; }
    // The operation's journal entry (0 when it has none).
    long long journalEntry() const noexcept { return journalEntry_; }
    // The journal could not record the operation as it should have.
    bool journalDegraded() const noexcept { return journalDegraded_; }

  private:
    friend struct detail::ResultOf;
    std::string code_;
    Source source_ = Source::None;
    std::string resultItem_;
    std::string responseText_;
    Container response_;
    bool wellFormed_ = true;
    bool requestSent_ = false;
    bool unknown_ = false;
    long long journalEntry_ = 0;
    bool journalDegraded_ = false;
};

// "Terminal", "Timeout", ...
VESKA_MODERN_EXPORT const char* toString(Source source) noexcept;

}  // namespace veska

#endif
