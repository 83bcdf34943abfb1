#include "message/Operations.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "api/OperationGuard.h"
#include "api/RunnerState.h"
#include "api/modern/RunnerHooks.h"
#include "journal/CJournal.h"
#include "message/CPostProcess.h"
#include "message/ConfigKeys.h"
#include "message/RequestGate.h"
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

// A sign-on time-out in seconds, as atol reads it, times 1000 in 32-bit arithmetic.
int32_t signOnTimeout(const std::string& input, const char* subTag, const char* label) {
    std::string in = input;
    std::string myValue = g_postProcess->getTagValue(&in, subTag);
    long seconds = std::atol(myValue.c_str());
    int32_t ms = config::SecondsToMs(seconds);
    g_tracer->Trace(kPrefix, label, myValue + "000", 8);
    return ms;
}

// Writes the abort request for the operation under way; its result item ("" when written).
std::string sendAbort(const std::string& input) {
    const journal::CJournal::Entry running = journal::CJournal::Get().Running();
    const int status = g_postProcess->SendAbort(input);
    std::string result;
    if (status != VeskaConsts::Responses::OK)
        g_postProcess->addTagValue(&result, SubTAGs::tag0008, VeskaConsts::ResultIDs::R1068);
    journal::CJournal::Get().AbortSent(running, input, result);
    return result;
}

// An abort while another operation waits on the line: the request goes out at once, and the
// running operation ends as the terminal decides. Before that operation's request is on the
// line, the abort follows it as soon as it is written (on the operation's thread); it is
// dropped if the operation ends without writing it.
void abortRunning(const std::string& input, std::string* DC2) {
    traceStart("Abort");
    const std::string function = OperationGuard::RunningFunction();
    g_tracer->Trace(kPrefix, text::kAbortRunning, function, 255);
    std::string result;
    if (RequestGate::WhenWritten([input] { sendAbort(input); }) == RequestGate::Abort::Held)
        g_tracer->Trace(kPrefix, text::kAbortHeld, function, 255);
    else
        result = sendAbort(input);
    if (DC2 != nullptr) *DC2 = result;
    traceEnd("Abort");
}

// Leaves the process free when the operation ends, however it ends.
struct Claimed {
    ~Claimed() { OperationGuard::Leave(); }
};

// The final of an earlier operation that ended without it, read during a later one: that
// operation's journal entry is settled from it.
void lateAnswer(const answer::Operation& operation, const std::string& response) {
    std::string dc = response;
    journal::CJournal::Get().LateAnswer(
        operation.ref, g_postProcess->getTagValue(&dc, SubTAGs::tag000B), response);
    if (auto hook = veska::detail::GetLateAnswerHook()) hook(operation.fct, response);
}

// The journal's end row: the result code, and whether it is the terminal's own.
void journalEnd() {
    // getTagValue only reads the containers it is given.
    const std::string code = g_postProcess->getTagValue(&_sDC2, SubTAGs::tag0008);
    const bool fromTerminal =
        !_sDC3.empty() && !g_postProcess->getTagValue(&_sDC3, SubTAGs::tag000B).empty();
    journal::CJournal::Get().Ended(code, fromTerminal, _sDC3);
}

}  // namespace

void VESKAAPI::runOperation(const char* name, const char* fctID, const std::string& input,
                            bool viaPreService, std::string* DC2, std::string* DC3) {
    tracing::TracedOperation traced;
    std::string scratch2, scratch3;
    if (std::strcmp(fctID, FunctionIDs::Abort) == 0) {
        // An abort is never refused as busy: it goes to the operation under way.
        if (!OperationGuard::TryEnter(fctID, true)) {
            abortRunning(input, DC2);
            return;
        }
    } else if (isBusy(DC2 != nullptr ? DC2 : &scratch2, DC3 != nullptr ? DC3 : &scratch3)) {
        return;
    }
    Claimed claimed;
    OperationGuard::Describe(fctID);
    const bool signOn = std::strcmp(fctID, FunctionIDs::SignOn) == 0;
    traceStart(signOn ? text::kSignOnName : name);
    if (signOn) {
        int32_t trans = signOnTimeout(input, SubTAGs::tagTransTimeOut, text::kSignOnTransTimeout);
        int32_t oper = signOnTimeout(input, SubTAGs::tagOperTimeOut, text::kSignOnOperTimeout);
        int32_t endDay =
            signOnTimeout(input, SubTAGs::tagManDayTimeOut, text::kSignOnEndDayTimeout);
        g_postProcess->setTimeouts(trans, oper, endDay, -1);
    }
    journal::CJournal::Get().Started(name, fctID, input, g_postProcess->PortName());
    // A late final of this operation is recorded against this entry.
    g_postProcess->dialogue.nextRef = journal::CJournal::Get().Running().id;
    answer::SetLateAnswerHook(lateAnswer);
    // The runner only reads the request: no copy of it is made here.
    _pDC1 = const_cast<std::string*>(&input);
    _fctID = fctID;
    g_postProcess->PrepareLine();
    if (viaPreService) {
        preService();
    } else {
        FunctionTemplate(this);
    }
    _pDC1 = nullptr;
    if (DC2 != nullptr) *DC2 = _sDC2;
    if (DC3 != nullptr) *DC3 = _sDC3;
    journalEnd();
    traceEnd(name);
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
