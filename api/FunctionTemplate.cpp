/*
 * Carries one operation to its end as a dialogue with the terminal. RunExchange sends the request,
 * then serves each display, print, input or intermediate request by calling the host and sending
 * back its answer or an empty container, until the operation's response, a timeout or a failure
 * ends the loop. Its Outcome tells where the result came from and whether a money operation is
 * left undecided. FunctionTemplate does this for a binary object with that object's callbacks and
 * keeps the Outcome in the session, whose run data must be filled in beforehand.
 */
#include <cctype>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "api/CallbackHost.h"
#include "api/Host.h"
#include "api/Runner.h"
#include "api/Session.h"
#include "journal/CJournal.h"
#include "message/CPostProcess.h"
#include "message/ResultCodes.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"
#include "tracing/TraceTexts.h"
#include "veska_api.h"

using VeskaConsts::FunctionIDs;
using VeskaConsts::Responses;
using VeskaConsts::ResultIDs;
namespace text = tracing::text;

namespace VESKA_ECR_INTERFACE {

namespace {

constexpr const char* kPrefix = text::kApiPrefix;

// Reads decimal digits up to the first other character: "1068" gives 1068, "106B" gives 106, and
// an empty code or one that starts with a letter gives 0. The number alone therefore does not
// always identify the code.
unsigned int leadingDigits(const std::string& code) {
    unsigned int value = 0;
    for (char c : code) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + static_cast<unsigned int>(c - '0');
    }
    return value;
}

// A host callback must not unwind through the dialogue: the terminal is answered all the same.
template <typename Call>
void callHost(const char* what, Call call) {
    // The host may take its time, or never come back: what was traced is on disk first.
    tracing::FlushEntries();
    try {
        call();
    } catch (const std::exception& e) {
        g_tracer->Trace(kPrefix, std::string(text::kCallbackException) + what + " : ", e.what(),
                        255);
    } catch (...) {
        // What was thrown is not a std::exception and has no text to trace.
        g_tracer->Trace(kPrefix, std::string(text::kCallbackException) + what + " : ", "?", 255);
    }
}

}  // namespace

Outcome RunExchange(Session& session, Host& host) {
    CPostProcess& line = session.line();
    const std::string fctID = session.run.fctID;
    line.BeginOperation();
    std::string fctOut = fctID;
    std::string fctIn;
    std::string bufDC1 = session.run.input != nullptr ? *session.run.input : std::string();
    std::string bufDC3;
    Outcome outcome;
    std::string answer;

    for (bool running = true; running;) {
        if (g_tracer->Enabled(128))
            g_tracer->Trace(kPrefix, text::kRunnerBefore, fctOut + " - " + fctIn, 128);
        // Every branch that runs on gives bufDC1 its next value.
        int status = line.communicateClient(std::move(bufDC1), &bufDC3, fctOut, &fctIn);
        if (g_tracer->Enabled(128))
            g_tracer->Trace(kPrefix, text::kRunnerAfter, fctOut + " / " + fctIn, 128);

        // A break leaves only the switch and goes on to the answer below. The failing cases use
        // continue with running cleared, which ends the loop and skips both the dispatch and the
        // journal's Served entry.
        switch (status) {
            case Responses::OK:
                break;
            case Responses::TIMEOUT:
                outcome = Outcome::Library(ResultIDs::R106B, Outcome::Source::Timeout);
                running = false;
                continue;
            case Responses::FAILURE:
            case Responses::EOT:
            case Responses::FORMAT_ERROR:
                outcome = Outcome::Library(ResultIDs::R1068, Outcome::Source::LineFailure);
                line.PurgePort();
                running = false;
                continue;
            default:
                // A status the exchange never gives (the receive skips what is not an
                // answer until its deadline): the run ends, the request is not sent again.
                g_tracer->Trace(kPrefix, text::kRunnerTooManyEmpty, std::to_string(status), 255);
                outcome = Outcome::Library(ResultIDs::R1068, Outcome::Source::LineFailure);
                line.PurgePort();
                running = false;
                continue;
        }

        // Tested before fctIn, because an Abort is over once it has been exchanged: whatever came
        // back is not read, and the outcome's response stays empty.
        if (fctOut == FunctionIDs::Abort) {
            outcome.source = Outcome::Source::AbortSent;
            running = false;
        } else if (fctIn == fctID) {
            if (bufDC3.empty()) {
                outcome = Outcome::Library(ResultIDs::R1100, Outcome::Source::EmptyResponse);
                line.PurgePort();
            } else {
                // The code is read from the moved string, since bufDC3 no longer holds the
                // response after this line.
                outcome.response = std::move(bufDC3);
                outcome.code = line.getTagValue(&outcome.response, VeskaConsts::SubTAGs::tag000B);
                if (!outcome.code.empty()) {
                    outcome.source = Outcome::Source::Terminal;
                } else {
                    // The response is kept although it carries no result code; only the code is
                    // filled in by the library, and the source tells the two cases apart.
                    outcome.code = ResultIDs::R1068;
                    outcome.source = Outcome::Source::NoResultCode;
                    line.PurgePort();
                }
            }
            running = false;
        } else if (fctIn == FunctionIDs::Display) {
            // The host gets a pointer to bufDC3 itself, so Served below records the container as
            // the callback left it.
            callHost("Display", [&] { host.display(&bufDC3); });
            fctOut = FunctionIDs::Display;
            bufDC1.clear();
        } else if (fctIn == FunctionIDs::Print) {
            callHost("Print", [&] { host.print(&bufDC3); });
            fctOut = FunctionIDs::Print;
            bufDC1.clear();
        } else if (fctIn == FunctionIDs::ECRInput) {
            // Cleared for each request: a host that sets nothing, or throws before it does, then
            // sends an empty container and not its answer to an earlier request.
            answer.clear();
            callHost("ECRInput", [&] { host.input(bufDC3, &answer); });
            fctOut = FunctionIDs::ECRInput;
            bufDC1 = answer;
        } else if (fctIn == FunctionIDs::Intermediate) {
            callHost("Intermediate", [&] { host.intermediate(bufDC3); });
            fctOut = FunctionIDs::Intermediate;
            bufDC1.clear();
        } else {
            // The terminal named a function that is neither this operation's nor one served above.
            // It counts as a line failure, so a money operation can end as unknown here too.
            outcome = Outcome::Library(ResultIDs::R1068, Outcome::Source::LineFailure);
            line.PurgePort();
            running = false;
        }
        // Still running: a terminal request was served and bufDC1 holds its answer.
        if (running) journal::CJournal::Get().Served(session.lane(), fctIn, bufDC3, bufDC1);
    }

    outcome.requestSent = line.requestGate.WasWritten();
    const bool noAnswer = outcome.source == Outcome::Source::Timeout ||
                          outcome.source == Outcome::Source::LineFailure;
    // Unknown means that the terminal may have acted on the request without its result being read.
    // A money operation that times out after its request was written is unknown; the same timeout
    // before the write is not, nor is an empty response, which has a source of its own.
    outcome.unknown = outcome.requestSent && noAnswer && session.run.money;
    if (g_tracer->Enabled(255))
        g_tracer->Trace(kPrefix, text::kResult, tracing::MaskContainer(outcome.resultItem()) + ">",
                        255);
    return outcome;
}

// The callbacks are copied into the host and self is not used after that, because a callback may
// delete the object. The shared pointer keeps the session alive until this function returns, so
// the outcome can still be stored and read.
unsigned int VESKAAPI::FunctionTemplate(void* api) {
    VESKAAPI* self = static_cast<VESKAAPI*>(api);
    const std::shared_ptr<Session> session = Session::Of(self);
    if (session == nullptr) return leadingDigits(ResultIDs::R1068);
    CallbackHost host(self->displayFunction, self->printFunction, self->ecrInputFunction);
    session->run.outcome = RunExchange(*session, host);
    return leadingDigits(session->run.outcome.code);
}

}  // namespace VESKA_ECR_INTERFACE
