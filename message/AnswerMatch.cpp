#include "message/AnswerMatch.h"

#include <atomic>

#include "message/VeskaConsts.h"
#include "tracing/ContainerWalk.h"

using VeskaConsts::FunctionIDs;

namespace answer {

namespace {

constexpr size_t kHeader = 3;
constexpr size_t kFunction = 4;

std::atomic<LateAnswerHook> g_lateAnswerHook{nullptr};

bool isTerminalRequest(std::string_view fct) {
    return fct == FunctionIDs::Display || fct == FunctionIDs::Print ||
           fct == FunctionIDs::Intermediate || fct == FunctionIDs::ECRInput;
}

// The value of the first item with the tag, in a group or not; false when there is none. The
// walk stops where the container stops being readable.
bool findItem(std::string_view dc, std::string_view tag, std::string_view* value) {
    using StepKind = walk::Step::Kind;
    for (size_t pos = 0;;) {
        const walk::Step step = walk::StepAt(dc, pos, walk::Lengths::Digits);
        if (step.kind == StepKind::Item && !step.cut() && step.tag == tag) {
            *value = step.value;
            return true;
        }
        if ((step.kind != StepKind::Item && step.kind != StepKind::Group) || step.cut())
            return false;
        pos = step.next();
    }
}

}  // namespace

void DialogueState::begin(const std::string& fct, const std::string& request) {
    current = Operation{fct, request, nextRef};
    nextRef = 0;
    awaiting = false;
    repeatAsked = false;
    terminalOnIt = false;
}

void DialogueState::endOperation() {
    if (awaiting) {
        unanswered = std::move(current);
        hasUnanswered = true;
    }
    current = Operation();
    awaiting = false;
    repeatAsked = false;
}

void DialogueState::answered(std::string_view fct, std::string_view dc, bool acknowledged) {
    awaiting = false;
    if (acknowledged) lastFinal.assign(fct).append(dc);
}

void DialogueState::lateAnswered(std::string_view fct, std::string_view dc, bool acknowledged) {
    hasUnanswered = false;
    unanswered = Operation();
    if (acknowledged) lastFinal.assign(fct).append(dc);
}

Echo Compare(std::string_view answerDc, std::string_view requestDc) {
    using StepKind = walk::Step::Kind;
    Echo echo = Echo::None;
    for (size_t pos = 0;;) {
        const walk::Step step = walk::StepAt(requestDc, pos, walk::Lengths::Digits);
        if ((step.kind != StepKind::Item && step.kind != StepKind::Group) || step.cut()) break;
        std::string_view value;
        if (step.kind == StepKind::Item && findItem(answerDc, step.tag, &value)) {
            if (value != step.value) return Echo::Different;
            echo = Echo::Same;
        }
        pos = step.next();
    }
    return echo;
}

Verdict Classify(const DialogueState& state, std::string_view message, bool acknowledged) {
    if (message.size() < kHeader + kFunction) return {Kind::Stray, "message trop court"};
    const std::string_view header = message.substr(0, kHeader);
    const std::string_view fct = message.substr(kHeader, kFunction);
    const std::string_view dc = message.substr(kHeader + kFunction);
    if (isTerminalRequest(fct)) return {Kind::TerminalRequest, ""};

    // Attempts 2 and 3 of the acknowledged dialogue repeat a message the terminal sent before.
    const bool repeat = acknowledged && (header == "FF2" || header == "FF3") && !state.repeatAsked;
    if (repeat && !state.lastFinal.empty() && message.substr(kHeader) == state.lastFinal)
        return {Kind::RepeatOfFinal, ""};

    const bool mayBeOwn = !state.current.fct.empty() && fct == state.current.fct;
    const bool mayBeLate = state.hasUnanswered && fct == state.unanswered.fct;
    if (!mayBeOwn && !mayBeLate) return {Kind::Stray, "fonction inattendue"};
    const Echo earlier = mayBeLate ? Compare(dc, state.unanswered.request) : Echo::Different;
    if (!mayBeLate || earlier == Echo::Different) {
        if (mayBeOwn) return {Kind::Own, ""};
        return {Kind::Stray, "fonction inattendue"};
    }
    if (!mayBeOwn) return {Kind::LateFinal, ""};
    // Once the terminal works on this operation, its final is this one's, whatever it repeats of
    // the request (a tip raises the amount; it may then equal the earlier one's).
    if (state.terminalOnIt) return {Kind::Own, ""};
    // The same function for both: what the answer repeats of the requests tells them apart.
    const Echo now = Compare(dc, state.current.request);
    if (now != Echo::Same && earlier == Echo::Same) return {Kind::LateFinal, ""};
    if (now == Echo::Same && earlier == Echo::None) return {Kind::Own, ""};
    // Nothing tells them apart but a repeat number: a repeat nobody asked for in this operation
    // is the earlier final, which the terminal sends again for want of its acknowledgement.
    return {repeat ? Kind::LateFinal : Kind::Own, ""};
}

void SetLateAnswerHook(LateAnswerHook hook) {
    g_lateAnswerHook.store(hook);
}

LateAnswerHook GetLateAnswerHook() {
    return g_lateAnswerHook.load();
}

}  // namespace answer
