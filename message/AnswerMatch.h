// Which operation a message from the terminal belongs to. Every message the register reads is
// matched against the operation on the line before anything is done with it: its own final
// response, a terminal request to serve, a repeat of a final already acknowledged, the late
// final of an earlier operation that ended without one, or something to skip. The state it
// needs lives with the dialogue (one per line), so that it moves with it.
#ifndef VESKA_MESSAGE_ANSWERMATCH_H
#define VESKA_MESSAGE_ANSWERMATCH_H

#include <cstdint>
#include <string>
#include <string_view>

namespace answer {

// An operation as the matching sees it.
struct Operation {
    std::string fct;      // the function of its request
    std::string request;  // the container its request carried
    int64_t ref = 0;      // what the runner knows it by (its journal entry; 0 when none)
};

// What the dialogue remembers between messages and between operations.
struct DialogueState {
    Operation current;
    // The current operation's request went out and its final has not been taken.
    bool awaiting = false;
    // A damaged message of the current operation was refused with "NK": what the terminal sends
    // next under attempt 2 or 3 is that message again, not an older one.
    bool repeatAsked = false;
    // The terminal has sent a request (display, print, input, intermediate) since the current
    // operation's request went out: it works on this operation, so an earlier one's final, which
    // it would have sent before taking this one, cannot come after it.
    bool terminalOnIt = false;
    // The last operation that ended without its final, while it may still come.
    Operation unanswered;
    bool hasUnanswered = false;
    // Function and container of the last final the register acknowledged.
    std::string lastFinal;
    // The reference the next operation's request is known by.
    int64_t nextRef = 0;
    // What the late-answer hook is given during the operation under way (its host).
    void* lateContext = nullptr;

    // The operation's request is about to go out.
    void begin(const std::string& fct, const std::string& request);
    // Before the next operation: one that ended without its final is remembered as unanswered.
    void endOperation();
    // The current operation's final was taken.
    void answered(std::string_view fct, std::string_view dc, bool acknowledged);
    // The unanswered operation's late final was taken.
    void lateAnswered(std::string_view fct, std::string_view dc, bool acknowledged);
};

enum class Kind {
    Own,              // the final of the current operation
    TerminalRequest,  // display, print, input or intermediate: served
    RepeatOfFinal,    // the last final again, already acknowledged: acknowledged again, not taken
    LateFinal,        // the final of the unanswered operation: recorded against it
    Stray,            // anything else: skipped
};

struct Verdict {
    Kind kind = Kind::Stray;
    const char* why = "";  // for the trace, when skipped
};

// How the items an answer repeats of a request compare with it.
enum class Echo {
    None,       // no item of the request is in the answer
    Same,       // every item of the request that the answer carries has the request's value
    Different,  // at least one has another value
};
Echo Compare(std::string_view answerDc, std::string_view requestDc);

// A message (header, function, container) read intact while the current operation waits.
Verdict Classify(const DialogueState& state, std::string_view message, bool acknowledged);

// Told of every late final recorded against an earlier operation, with the line's lateContext;
// nullptr when nobody asked.
using LateAnswerHook = void (*)(void* context, const Operation& operation,
                                const std::string& response);
void SetLateAnswerHook(LateAnswerHook hook);
LateAnswerHook GetLateAnswerHook();

}  // namespace answer

#endif
