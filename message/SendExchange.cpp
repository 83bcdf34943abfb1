#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "link/CTimer.h"
#include "message/CPostProcess.h"
#include "message/Operations.h"
#include "message/RequestGate.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"
#include "tracing/TraceTexts.h"

using VeskaConsts::FunctionIDs;
using VeskaConsts::Responses;
namespace text = tracing::text;

namespace {

constexpr const char* kPrefix = text::kProcessPrefix;

bool isOneOf(std::string_view fct, std::initializer_list<std::string_view> ids) {
    for (std::string_view id : ids)
        if (fct == id) return true;
    return false;
}

}  // namespace

int CPostProcess::communicateClient(std::string dataOut, std::string* dataIn, std::string fctOut,
                                    std::string* fctIn) {
    if (connectionMode != Responses::RS232 && connectionMode != Responses::TCP)
        return Responses::FAILURE;
    CRS232* port = Port();
    // A port closed by an earlier API object still reports itself open: talking to it would
    // only wait out the time-outs.
    if (port == nullptr || port->GetStatus() <= 0 || !port->IsOpen() || port->LineDown())
        return Responses::FAILURE;

    // The operation's own request (not an answer to one of the terminal's): what its final is
    // matched against.
    if (!isOneOf(fctOut, {FunctionIDs::ECRInput, FunctionIDs::Display, FunctionIDs::Print,
                          FunctionIDs::Intermediate, FunctionIDs::Abort}))
        dialogue.begin(fctOut, dataOut);
    int status = SendAppli(std::move(dataOut), fctOut);
    if (g_tracer->Enabled(32))
        g_tracer->Trace(kPrefix, text::kSendResult, std::to_string(status), 32);
    if (status != Responses::OK && status != Responses::ACK) return status;

    // Answers to the terminal's own requests keep the wait of the operation under way.
    const operations::Operation* op = operations::ByFunction(fctOut);
    if (isOneOf(fctOut, {FunctionIDs::ECRInput, FunctionIDs::Display, FunctionIDs::Print})) {
    } else if (op != nullptr && op->wait == operations::Wait::Transaction) {
        responseTimeout = curTrnsTimeout;
    } else if (op != nullptr && op->wait == operations::Wait::EndOfDay) {
        responseTimeout = curEndDayTimeout;
    } else if (op != nullptr && op->wait == operations::Wait::ETopUp) {
        responseTimeout = curETopUpTimeout;
    } else if (std::string_view(fctOut) == FunctionIDs::F015) {
        responseTimeout = curCallbackTimeout / 2;
    } else {
        responseTimeout = curOprTimeout;
    }

    if (std::string_view(fctOut) == FunctionIDs::Abort) return Responses::OK;
    return ReceiveAppli(dataIn, fctOut, fctIn);
}

void CPostProcess::BeginOperation() {
    pendingMessage.clear();
    abortAcksPending = 0;
    dialogue.endOperation();
    CRS232* port = Port();
    if (port == nullptr) return;
    if (port->LineDown()) port->Reopen();
    // Only an operation that ended without its final leaves one to look for.
    if (dialogue.hasUnanswered) takeWaitingFinals();
    port->Purge();
}

int CPostProcess::SendAbort(std::string data) {
    if (connectionMode != Responses::RS232 && connectionMode != Responses::TCP)
        return Responses::FAILURE;
    CRS232* port = Port();
    if (port == nullptr || port->GetStatus() <= 0 || !port->IsOpen() || port->LineDown())
        return Responses::FAILURE;
    std::string fctID = FunctionIDs::Abort;
    std::string msgOut;
    Empil(data, &fctID, 1, &msgOut);
    if (msgOut.size() > kMaxMessage) {
        g_tracer->Trace(kPrefix, text::kMessageTooLong, std::to_string(msgOut.size()), 255);
        return Responses::FAILURE;
    }
    g_tracer->Trace(kPrefix, text::kAbortFunction, fctID, 32);
    tracing::TraceMessage(kPrefix, text::kAbortMessage, msgOut, 32);
    if (port->ackFlag != 0) ++abortAcksPending;
    preProcess->PreSend(msgOut, VeskaConsts::Trames::IX);
    if (port->LineDown()) return Responses::FAILURE;
    return Responses::OK;
}

int CPostProcess::SendAppli(std::string data, std::string fctID) {
    short attempt = 1;
    int status = Responses::OK;
    std::string msgOut, msgIn, fctIn, dataIn;
    CRS232* port = Port();
    const bool acknowledged = port != nullptr && port->ackFlag != 0;

    for (;;) {
        Empil(data, &fctID, attempt, &msgOut);
        if (msgOut.size() > kMaxMessage) {
            g_tracer->Trace(kPrefix, text::kMessageTooLong, std::to_string(msgOut.size()), 255);
            return Responses::FAILURE;
        }
        g_tracer->Trace(kPrefix, text::kSendFunction, fctID, 32);
        tracing::TraceMessage(kPrefix, text::kSendMessage, msgOut, 32);
        preProcess->PreSend(msgOut, VeskaConsts::Trames::IX);
        // An abort asked for while this was being readied goes out now, behind it.
        if (port == nullptr || !port->LineDown()) {
            requestGate.Written();
            if (fctID == dialogue.current.fct) dialogue.awaiting = true;
        }
        if (!acknowledged) return Responses::OK;

        // Noise on the line is not an answer: the wait goes on for the rest of its time.
        CTimer wait;
        wait.Start();
        for (;;) {
            status = preProcess->PreReceive(&msgIn, curAckTimeout - wait.Elapsed());
            if (wait.Elapsed() >= curAckTimeout) break;
            if (status == Responses::ACK && TakeAbortAck(msgIn)) continue;
            if (status == Responses::NAK && TakeAbortRefusal(msgIn)) continue;
            // A final already acknowledged, or an earlier operation's, is no acknowledgement.
            if (status == Responses::OK &&
                settleEarlierFinal(msgIn, answer::Classify(dialogue, msgIn, acknowledged),
                                   acknowledged))
                continue;
            if (status != Responses::FORMAT_ERROR) break;
        }
        if (status == Responses::FORMAT_ERROR) status = Responses::TIMEOUT;
        if (g_tracer->Enabled(32)) {
            char line[64];
            snprintf(line, sizeof line, "%s%d", text::kAckWaitStatus, status);
            g_tracer->Trace(kPrefix, line, 32);
            tracing::TraceMessage(kPrefix, text::kAckWaitMessage, msgIn, 32);
        }
        Depil(msgIn, &fctIn, &dataIn);
        g_tracer->Trace(kPrefix, text::kAckWaitFunction, fctIn, 32);
        tracing::TraceContainer(kPrefix, text::kAckWaitContainer, dataIn, 32);

        switch (status) {
            case Responses::OK:
                // The terminal answered with a message instead of an acknowledgement: it is
                // kept for the receive that follows, never dropped.
                pendingMessage = msgIn;
                return Responses::OK;
            case Responses::ACK:
                g_tracer->Trace(kPrefix, text::kAckWaitAcknowledged, 32);
                break;
            case Responses::FAILURE:
                // A line that went down cannot take another copy.
                if (port->LineDown()) return Responses::FAILURE;
                ++attempt;
                break;
            case Responses::TIMEOUT:
            case Responses::NAK:
            case Responses::CRC_ERROR:
            // Every copy of a request is a numbered attempt, "OT" included: the terminal never
            // sees the same message twice under one number.
            case Responses::EOT:
                ++attempt;
                break;
            default:
                return Responses::EOT;
        }
        if (status == Responses::ACK || attempt > 3) break;
    }
    if (status == Responses::ACK) return Responses::ACK;
    if (status == Responses::TIMEOUT) return Responses::TIMEOUT;
    return Responses::FAILURE;
}
