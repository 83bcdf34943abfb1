#include "message/Operations.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "api/CallbackHost.h"
#include "api/OperationGuard.h"
#include "api/Runner.h"
#include "api/Session.h"
#include "journal/CJournal.h"
#include "message/CPostProcess.h"
#include "message/ConfigKeys.h"
#include "message/ResultCodes.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"
#include "tracing/OperationLines.h"
#include "tracing/TraceTexts.h"
#include "tracing/TracedOperation.h"
#include "veska_api.h"

using operations::Id;
using operations::Of;
using operations::Operation;
using VeskaConsts::FunctionIDs;
using VeskaConsts::SubTAGs;
namespace text = tracing::text;

namespace VESKA_ECR_INTERFACE {

namespace {

constexpr const char* kPrefix = text::kApiPrefix;

void traceStart(const char* name) {
    tracing::TraceOperationStart(name);
}

void traceEnd(const char* name) {
    tracing::TraceOperationEnd(name);
}

// A sign-on time-out in seconds, as atol reads it, in milliseconds. One too long for 32 bits of
// milliseconds is the longest that fits, never a product wrapped round to a short wait.
int32_t signOnTimeout(CPostProcess& line, const std::string& input, const char* subTag,
                      const char* label) {
    std::string in = input;
    std::string myValue = line.getTagValue(&in, subTag);
    long seconds = std::atol(myValue.c_str());
    if (seconds > config::kSecondsMax) seconds = config::kSecondsMax;
    int32_t ms = config::SecondsToMs(seconds);
    g_tracer->Trace(kPrefix, label, myValue + "000", 8);
    return ms;
}

// Writes the abort request on the session's line for the operation under way (taken from the
// journal before the send); the result item ("" when written).
std::string sendAbort(Session& session, const std::string& input) {
    journal::CJournal& journal = journal::CJournal::Get();
    const journal::CJournal::Entry running = journal.Running(session.lane());
    const int status = session.line().SendAbort(input);
    std::string result;
    if (status != VeskaConsts::Responses::OK)
        session.line().addTagValue(&result, SubTAGs::tag0008, VeskaConsts::ResultIDs::R1068);
    journal.AbortSent(session.lane(), running, input, result);
    return result;
}

// The binary interface's busy answer: "106C", and nothing of the running operation touched.
Outcome busy(OperationGuard& guard) {
    g_tracer->Trace(kPrefix, text::kBusy, guard.RunningFunction(), 255);
    return Outcome::Library(VeskaConsts::ResultIDs::R106C, Outcome::Source::Busy);
}

// The final of an earlier operation that ended without it, read during a later one: that
// operation's journal entry is settled from it.
// context: the host of the operation during which it was read.
void lateAnswer(void* context, const answer::Operation& operation, const std::string& response) {
    std::string dc = response;
    journal::CJournal::Get().LateAnswer(
        operation.ref, g_postProcess->getTagValue(&dc, SubTAGs::tag000B), response);
    if (context != nullptr) static_cast<Host*>(context)->lateAnswer(operation.fct, response);
}

// An abort while another operation holds the session: the request goes out at once, and the
// running operation ends as the terminal decides. Before that operation's request is on the
// line, the abort follows it as soon as it is written (on the operation's thread); it is
// dropped if the operation ends without writing it. The check and the send are one step
// against the running operation's end: the abort never reaches a later operation.
// False when the session was free and is now claimed for the abort itself.
bool abortRunning(Session& session, const std::string& input, Outcome* outcome) {
    // Shared with the send, which may run later on the operation's thread.
    struct Call {
        Session& session;
        std::string input;
        std::string result;
        bool ran = false;
    };
    auto call = std::make_shared<Call>(Call{session, input, std::string(), false});
    std::string function;
    const OperationGuard::Joined joined = session.guard().JoinOrAbort(
        FunctionIDs::Abort,
        [&function](const std::string& running) {
            function = running;
            traceStart("Abort");
            g_tracer->Trace(kPrefix, text::kAbortRunning, running, 255);
        },
        [call] {
            const std::string result = sendAbort(call->session, call->input);
            if (!call->ran) call->result = result;
            call->ran = true;
        });
    if (joined == OperationGuard::Joined::Entered) return false;
    std::string result;
    if (joined == OperationGuard::Joined::AbortHeld)
        g_tracer->Trace(kPrefix, text::kAbortHeld, function, 255);
    else if (joined == OperationGuard::Joined::AbortNow)
        result = call->result;
    else
        result = sendAbort(session, input);
    *outcome = Outcome();
    if (!result.empty()) {
        outcome->code = VeskaConsts::ResultIDs::R1068;
        outcome->source = Outcome::Source::LineFailure;
    } else {
        outcome->source = Outcome::Source::AbortSent;
    }
    traceEnd("Abort");
    return true;
}

}  // namespace

Outcome RunOperation(Session& session, const Operation& op, const std::string& input, Host& host) {
    tracing::TerminalScope named(session.name());
    tracing::TracedOperation traced;
    OperationGuard& guard = session.guard();
    CPostProcess& line = session.line();
    const char* fctID = op.fct;
    const char* name = op.name;
    struct HostHook {
        static void written(void* context) { static_cast<Host*>(context)->requestWritten(); }
    };
    if (std::strcmp(fctID, FunctionIDs::Abort) == 0) {
        // An abort is never refused as busy: it goes to the operation under way.
        Outcome outcome;
        if (abortRunning(session, input, &outcome)) return outcome;
    } else if (!guard.TryEnter(std::string(), true, &HostHook::written, &host)) {
        return busy(guard);
    }
    // Leaves the session free when the operation ends, however it ends.
    struct Claimed {
        OperationGuard& guard;
        ~Claimed() { guard.Leave(); }
    } claimed{guard};
    guard.Describe(fctID);
    host.claimed();
    const bool signOn = std::strcmp(fctID, FunctionIDs::SignOn) == 0;
    traceStart(signOn ? text::kSignOnName : name);
    if (signOn) {
        int32_t trans =
            signOnTimeout(line, input, SubTAGs::tagTransTimeOut, text::kSignOnTransTimeout);
        int32_t oper =
            signOnTimeout(line, input, SubTAGs::tagOperTimeOut, text::kSignOnOperTimeout);
        int32_t endDay =
            signOnTimeout(line, input, SubTAGs::tagManDayTimeOut, text::kSignOnEndDayTimeout);
        line.setTimeouts(trans, oper, endDay, -1);
    }
    journal::CJournal& journal = journal::CJournal::Get();
    journal.Started(session.lane(), name, fctID, input, line.PortName(), op.money);
    // A late final of this operation is recorded against this entry.
    line.dialogue.nextRef = journal.Running(session.lane()).id;
    answer::SetLateAnswerHook(lateAnswer);
    line.dialogue.lateContext = &host;
    // The runner only reads the request: no copy of it is made here.
    session.run.input = &input;
    session.run.fctID = fctID;
    session.run.money = op.money;
    line.PrepareLine();
    Outcome outcome = RunExchange(session, host);
    session.run.input = nullptr;
    line.dialogue.lateContext = nullptr;
    // The journal's end row: the result code, and whether it is the terminal's own.
    outcome.journalEntry =
        journal.Ended(session.lane(), outcome.code, outcome.source == Outcome::Source::Terminal,
                      outcome.response, outcome.requestSent);
    outcome.journalDegraded = journal.Degraded(session.lane());
    traceEnd(name);
    host.finished(outcome);
    return outcome;
}

void VESKAAPI::runOperation(const char* name, const char* fctID, const std::string& input,
                            bool viaPreService, std::string* DC2, std::string* DC3) {
    (void)fctID;
    (void)viaPreService;
    const std::shared_ptr<Session> session = Session::Of(this);
    Outcome outcome = Outcome::Library(VeskaConsts::ResultIDs::R1068, Outcome::Source::LineFailure);
    const Operation* op = operations::ByName(name);
    // The outputs are written before the session is let go: a delete of the object waiting for
    // this operation returns only once they are there.
    struct Outputs : CallbackHost {
        using CallbackHost::CallbackHost;
        std::string* dc2 = nullptr;
        std::string* dc3 = nullptr;
        bool written = false;
        void finished(const Outcome& done) override {
            if (dc2 != nullptr) *dc2 = done.resultItem();
            if (dc3 != nullptr) *dc3 = done.response;
            written = true;
        }
    } host(displayFunction, printFunction, ecrInputFunction);
    host.dc2 = DC2;
    host.dc3 = DC3;
    if (session != nullptr && op != nullptr) outcome = RunOperation(*session, *op, input, host);
    if (host.written) return;
    if (DC2 != nullptr) *DC2 = outcome.resultItem();
    if (DC3 != nullptr) *DC3 = std::move(outcome.response);
}

void VESKAAPI::SignOn(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::SignOn);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::OpenSession(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::OpenSession);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::Payment(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::Payment);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::RefillCard(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::RefillCard);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::Abort(std::string DC1, std::string* DC2) {
    const Operation& op = Of(Id::Abort);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, nullptr);
}

void VESKAAPI::CloseSession(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::CloseSession);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::SignOff(std::string* DC3) {
    const Operation& op = Of(Id::SignOff);
    runOperation(op.name, op.fct, std::string(), op.viaPreService, nullptr, DC3);
}

void VESKAAPI::ManualEndOfDay(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::ManualEndOfDay);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::TotalReceipt(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::TotalReceipt);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::TransactReceiptDuplicate(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::TransactReceiptDuplicate);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::TransactStatus(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::TransactStatus);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::EchoTest(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::EchoTest);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::TransLog(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::TransLog);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::Void(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::Void);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::ETopUp(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::ETopUp);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::ETopUpStatus(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::ETopUpStatus);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::EligibilityCheck(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::EligibilityCheck);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

void VESKAAPI::RecordDiscount(std::string DC1, std::string* DC2, std::string* DC3) {
    const Operation& op = Of(Id::RecordDiscount);
    runOperation(op.name, op.fct, DC1, op.viaPreService, DC2, DC3);
}

}  // namespace VESKA_ECR_INTERFACE
