// How one operation ended, built once where the runner knows why it stopped, and read by every
// face: the binary interface formats its "0008" item from it, the modern results copy it.
#ifndef VESKA_API_OUTCOME_H
#define VESKA_API_OUTCOME_H

#include <cstdint>
#include <string>

namespace VESKA_ECR_INTERFACE {

struct Outcome {
    enum class Source {
        Terminal,       // the code of the terminal's final response
        Timeout,        // "106B": the terminal did not answer in time
        LineFailure,    // "1068": no usable line, a refused or malformed exchange
        NoResultCode,   // "1068": a final response without a result code
        EmptyResponse,  // "1100": a final response without data
        Busy,           // "106C": another operation was under way; nothing was sent
        AbortSent,      // an abort request went out; no answer is awaited
        None,           // no result at all
    };

    std::string code;  // "" when there is none (an abort sent)
    Source source = Source::None;
    std::string response;  // the terminal's final response container ("" when none)
    // The operation's request reached the line (its first copy was written).
    bool requestSent = false;
    // The request moves money or closes the day, went out, and no final answer came: what the
    // terminal did is not known. The journal entry is then in doubt.
    bool unknown = false;
    int64_t journalEntry = 0;      // the operation's journal entry (0 when it has none)
    bool journalDegraded = false;  // the journal could not record the operation as it should

    // The binary interface's first output: "0008" <length> <code>, or "" without a code.
    std::string resultItem() const;

    static Outcome Library(const char* code, Source source) {
        Outcome o;
        o.code = code;
        o.source = source;
        return o;
    }
};

}  // namespace VESKA_ECR_INTERFACE

#endif
