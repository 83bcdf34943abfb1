#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "link/CTimer.h"
#include "message/CPostProcess.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"
#include "tracing/TraceTexts.h"

using VeskaConsts::FunctionIDs;
using VeskaConsts::Responses;
namespace text = tracing::text;

namespace {

constexpr const char* kPrefix = text::kProcessPrefix;
// Header and function: the shortest message.
constexpr size_t kMessageHead = 7;
// The longest the start of an operation spends on finals that arrived before its request.
constexpr int32_t kTakeWaitingMs = 300;

bool isTerminalRequest(std::string_view fct) {
    return fct == FunctionIDs::Display || fct == FunctionIDs::Print ||
           fct == FunctionIDs::Intermediate || fct == FunctionIDs::ECRInput;
}

std::string dsyncData() {
    char buf[8];
    snprintf(buf, sizeof buf, "%04d", Responses::DSYNC);
    return buf;
}

}  // namespace

bool CPostProcess::TakeAbortAck(const std::string& ackData) {
    if (abortAcksPending <= 0) return false;
    std::string fct, dc;
    Depil(ackData, &fct, &dc);
    if (!ackData.empty() && fct != FunctionIDs::Abort) return false;
    --abortAcksPending;
    g_tracer->Trace(kPrefix, text::kAbortAcknowledged, 32);
    return true;
}

bool CPostProcess::TakeAbortRefusal(const std::string& nakData) {
    if (abortAcksPending <= 0 || nakData.empty()) return false;
    std::string fct, dc;
    Depil(nakData, &fct, &dc);
    if (fct != FunctionIDs::Abort) return false;
    --abortAcksPending;
    g_tracer->Trace(kPrefix, text::kAbortRefused, 32);
    return true;
}

bool CPostProcess::settleEarlierFinal(const std::string& message, const answer::Verdict& verdict,
                                      bool acknowledged) {
    if (verdict.kind != answer::Kind::RepeatOfFinal && verdict.kind != answer::Kind::LateFinal)
        return false;
    std::string fct = message.substr(kMessageHead - 4, 4);
    const std::string dc = message.substr(kMessageHead);
    if (verdict.kind == answer::Kind::RepeatOfFinal) {
        g_tracer->Trace(kPrefix, text::kFinalRepeated, fct, 32);
    } else {
        const answer::Operation earlier = std::move(dialogue.unanswered);
        dialogue.lateAnswered(fct, dc, acknowledged);
        if (g_tracer->Enabled(255))
            g_tracer->Trace(kPrefix, text::kLateAnswer,
                            earlier.fct + " - " + std::to_string(earlier.ref) + " - " +
                                tracing::MaskContainer(dc),
                            255);
        if (auto hook = answer::GetLateAnswerHook()) hook(dialogue.lateContext, earlier, dc);
    }
    // The terminal stops sending it once it is acknowledged.
    if (acknowledged) {
        std::string msgOut;
        Empil("", &fct, 1, &msgOut);
        tracing::TraceMessage(kPrefix, text::kAckSent, msgOut, 32);
        preProcess->PreSend(msgOut, VeskaConsts::Trames::AK);
    }
    return true;
}

void CPostProcess::takeWaitingFinals() {
    CRS232* port = Port();
    if (port == nullptr || !port->InputWaiting()) return;
    const bool acknowledged = port->ackFlag != 0;
    // Bounded: a line that keeps sending cannot hold the new operation back.
    CTimer timer;
    timer.Start();
    std::string msgIn;
    while (port->InputWaiting() && timer.Elapsed() < kTakeWaitingMs) {
        msgIn.clear();
        const int status = preProcess->PreReceive(&msgIn, 0);
        if (status == Responses::TIMEOUT || port->LineDown()) break;
        if (status != Responses::OK || msgIn.size() < kMessageHead) continue;
        settleEarlierFinal(msgIn, answer::Classify(dialogue, msgIn, acknowledged), acknowledged);
    }
}

// Every frame is matched against the operation under way before anything is done with it: its
// final and the terminal's requests are taken; a repeat of a final already acknowledged and the
// late final of an earlier operation are acknowledged and set aside; anything else is traced and
// skipped. The wait goes on against the same deadline: only the deadline, or a line that went
// down, ends it, whatever the terminal sends meanwhile.
int CPostProcess::ReceiveAppli(std::string* dataIn, std::string fctExpected, std::string* fctIn) {
    std::string msgIn, msgOut;
    CRS232* port = Port();
    const bool acknowledged = port != nullptr && port->ackFlag != 0;

    CTimer timer;
    timer.Start();
    for (;;) {
        msgIn.clear();
        int status;
        if (!pendingMessage.empty()) {
            msgIn.swap(pendingMessage);
            status = Responses::OK;
        } else {
            const int32_t left = responseTimeout - timer.Elapsed();
            status = preProcess->PreReceive(&msgIn, left);
        }
        const bool down = status == Responses::FAILURE && (port == nullptr || port->LineDown());
        if (status == Responses::TIMEOUT || down) {
            g_tracer->Trace(kPrefix, text::kWaitFailure, 1);
            return status;
        }

        if (status == Responses::OK && msgIn.size() >= kMessageHead) {
            std::string fct, dc;
            Depil(msgIn, &fct, &dc);
            if (acknowledged) {
                tracing::TraceMessage(kPrefix, text::kReceivedMessage, msgIn, 32);
                g_tracer->Trace(kPrefix, text::kAnswerFunctionIn, fct, 32);
                g_tracer->Trace(kPrefix, text::kAnswerFunctionOut, fctExpected, 32);
                if (!isTerminalRequest(fctExpected)) fctRef = fctExpected;
                // Kept doubled, in this order: trace readers of the field (veska-trace among
                // them) count on the same lines the library has always written here.
                g_tracer->Trace(kPrefix, text::kAnswerFunctionOut, fctExpected, 32);
                g_tracer->Trace(kPrefix, text::kAnswerFunctionIn, fct, 32);
                g_tracer->Trace(kPrefix, text::kAnswerFunctionRef, fctRef, 32);
            }
            const answer::Verdict verdict = answer::Classify(dialogue, msgIn, acknowledged);
            if (verdict.kind == answer::Kind::Own ||
                verdict.kind == answer::Kind::TerminalRequest) {
                if (verdict.kind == answer::Kind::Own) dialogue.answered(fct, dc, acknowledged);
                if (verdict.kind == answer::Kind::TerminalRequest) dialogue.terminalOnIt = true;
                if (acknowledged) {
                    Empil("", &fct, 1, &msgOut);
                    tracing::TraceMessage(kPrefix, text::kAckSent, msgOut, 32);
                    preProcess->PreSend(msgOut, VeskaConsts::Trames::AK);
                    if (fct == fctRef) fctRef.clear();
                }
                if (fctIn != nullptr) *fctIn = std::move(fct);
                if (dataIn != nullptr) *dataIn = std::move(dc);
                return Responses::OK;
            }
            if (!settleEarlierFinal(msgIn, verdict, acknowledged))
                g_tracer->Trace(kPrefix, text::kFrameSkipped, "0 - " + std::string(verdict.why),
                                32);
        } else {
            skipFrame(status, msgIn, fctExpected, acknowledged);
        }

        if (timer.Elapsed() >= responseTimeout) {
            g_tracer->Trace(kPrefix, text::kWaitFailure, 1);
            // A receive lock held elsewhere for the rest of the wait is a failure of the line,
            // not a silent terminal.
            const bool lockHeld = status == Responses::FAILURE && msgIn.empty();
            return lockHeld ? Responses::FAILURE : Responses::TIMEOUT;
        }
    }
}

void CPostProcess::skipFrame(int status, const std::string& data, std::string fctExpected,
                             bool acknowledged) {
    const char* why = "trame sans message attendu";
    switch (status) {
        case Responses::ACK:
            if (TakeAbortAck(data)) return;
            break;
        case Responses::NAK:
            if (TakeAbortRefusal(data)) return;
            break;
        case Responses::FORMAT_ERROR:
            g_tracer->Trace(kPrefix, text::kWaitFormatError, 1);
            // Noise: what was skipped is not a frame's data.
            g_tracer->Trace(kPrefix, text::kEmptyFrameIgnored, std::to_string(status), 32);
            return;
        case Responses::CRC_ERROR:
            why = "trame endommagee";
            // The terminal sends a refused message again: its intact copy is the answer.
            if (acknowledged && !data.empty()) {
                std::string msgOut;
                Empil(dsyncData(), &fctExpected, 4, &msgOut);
                tracing::TraceMessage(kPrefix, text::kOtherRefusalSent, msgOut, 32);
                preProcess->PreSend(msgOut, VeskaConsts::Trames::NK);
                dialogue.repeatAsked = true;
            }
            break;
        case Responses::OK:
            why = "message trop court";
            break;
        case Responses::FAILURE:
            why = "type inconnu ou trame incomplete";
            break;
        default:
            break;
    }
    if (data.empty()) {
        g_tracer->Trace(kPrefix, text::kEmptyFrameIgnored, std::to_string(status), 32);
    } else if (g_tracer->Enabled(32)) {
        g_tracer->Trace(kPrefix, text::kFrameSkipped, std::to_string(status) + " - " + why, 32);
    }
}
