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

int CPostProcess::ReceiveAppli(std::string* dataIn, std::string fctExpected, std::string* fctIn) {
    std::string msgIn, msgOut;
    CRS232* port = Port();
    const bool acknowledged = port != nullptr && port->ackFlag != 0;
    int status = Responses::TIMEOUT;

    // Frames without message data ("AK", "OT", "NK", a bad check field, noise, an empty
    // "IX") are traced and ignored: the wait goes on against the same deadline. Nothing the
    // terminal sends after them is lost, and the request is not sent again.
    CTimer timer;
    timer.Start();
    for (int stray = 0;;) {
        msgIn.clear();
        if (!pendingMessage.empty()) {
            msgIn.swap(pendingMessage);
            status = Responses::OK;
        } else {
            const int32_t left = responseTimeout - timer.Elapsed();
            status = preProcess->PreReceive(&msgIn, left);
        }
        const bool ack = status == Responses::ACK;
        const bool noMessage =
            (msgIn.empty() && (status == Responses::OK || status == Responses::EOT ||
                               status == Responses::NAK || status == Responses::CRC_ERROR)) ||
            status == Responses::FORMAT_ERROR || ack;
        if (!noMessage) break;
        if (status == Responses::FORMAT_ERROR) g_tracer->Trace(kPrefix, text::kWaitFormatError, 1);
        if (!(ack && TakeAbortAck(msgIn))) {
            g_tracer->Trace(kPrefix, text::kEmptyFrameIgnored, std::to_string(status), 32);
            if (++stray > kMaxStrayFrames) {
                g_tracer->Trace(kPrefix, text::kReceiveTooManyEmpty, std::to_string(status), 255);
                return status == Responses::OK ? Responses::FAILURE : status;
            }
        }
        if (timer.Elapsed() >= responseTimeout) {
            status = Responses::TIMEOUT;
            msgIn.clear();
            break;
        }
    }

    if (msgIn.empty() && status != Responses::OK) {
        g_tracer->Trace(
            kPrefix,
            status == Responses::FORMAT_ERROR ? text::kWaitFormatError : text::kWaitFailure, 1);
        return status;
    }

    if (status == Responses::OK) {
        // An "IX" frame without data, or shorter than a message, is handed on as an empty
        // message: the outputs are cleared, never left with the previous message's values.
        std::string fct, dc;
        Depil(msgIn, &fct, &dc);
        if (fctIn != nullptr) *fctIn = fct;
        if (dataIn != nullptr) *dataIn = std::move(dc);
        if (!acknowledged) return Responses::OK;

        tracing::TraceMessage(kPrefix, text::kReceivedMessage, msgIn, 32);
        g_tracer->Trace(kPrefix, text::kAnswerFunctionIn, fct, 32);
        g_tracer->Trace(kPrefix, text::kAnswerFunctionOut, fctExpected, 32);
        if (!isTerminalRequest(fctExpected)) fctRef = fctExpected;
        g_tracer->Trace(kPrefix, text::kAnswerFunctionOut, fctExpected, 32);
        g_tracer->Trace(kPrefix, text::kAnswerFunctionIn, fct, 32);
        g_tracer->Trace(kPrefix, text::kAnswerFunctionRef, fctRef, 32);

        const bool accepted = fct == fctExpected || (!fct.empty() && fct == fctRef) ||
                              isTerminalRequest(fct) || fctExpected == VeskaConsts::Misc::PASS;
        if (accepted) {
            Empil("", &fct, 1, &msgOut);
            tracing::TraceMessage(kPrefix, text::kAckSent, msgOut, 32);
            preProcess->PreSend(msgOut, VeskaConsts::Trames::AK);
            if (fct == fctRef) fctRef.clear();
            return Responses::OK;
        }
        Empil(dsyncData(), &fctExpected, 4, &msgOut);
        tracing::TraceMessage(kPrefix, text::kDsyncRefusalSent, msgOut, 32);
        preProcess->PreSend(msgOut, VeskaConsts::Trames::NK);
        return Responses::FAILURE;
    }

    if (!acknowledged) return Responses::FAILURE;
    Empil(dsyncData(), &fctExpected, 4, &msgOut);
    tracing::TraceMessage(kPrefix, text::kOtherRefusalSent, msgOut, 32);
    preProcess->PreSend(msgOut, VeskaConsts::Trames::NK);
    return Responses::FAILURE;
}
