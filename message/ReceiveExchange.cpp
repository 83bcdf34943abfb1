#include <cstdio>
#include <string>

#include "link/CPreProcess.h"
#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"

using VeskaConsts::FunctionIDs;
using VeskaConsts::Responses;

namespace {

constexpr const char* kPrefix = "CProcess::";

bool isTerminalRequest(const std::string& fct) {
    return fct == FunctionIDs::Display || fct == FunctionIDs::Print ||
           fct == FunctionIDs::Intermediate || fct == FunctionIDs::ECRInput;
}

std::string dsyncData() {
    char buf[8];
    snprintf(buf, sizeof buf, "%04d", Responses::DSYNC);
    return buf;
}

}  // namespace

int CPostProcess::ReceiveAppli(std::string* dataIn, std::string fctExpected, std::string* fctIn) {
    std::string msgIn, msgOut;
    int status = preProcess->PreReceive(&msgIn, responseTimeout);
    CRS232* port = Port();
    const bool acknowledged = port != nullptr && port->ackFlag != 0;

    if (msgIn.empty() && status != Responses::OK) {
        g_tracer->Trace(kPrefix,
                        status == Responses::FORMAT_ERROR ? "ReceiveAppli - Format Error"
                                                          : "ReceiveAppli - Command failure : ",
                        1);
        return status;
    }

    if (status == Responses::OK) {
        // An "IX" frame without data, or shorter than a message, is handed on as an empty
        // message: the outputs are cleared, never left with the previous message's values.
        std::string fct, dc;
        Depil(msgIn, &fct, &dc);
        if (fctIn != nullptr) *fctIn = fct;
        if (dataIn != nullptr) *dataIn = dc;
        if (!acknowledged) return Responses::OK;

        tracing::TraceMessage(kPrefix, "ReceiveAppli - Reception FCT - ucMsgIn : ", msgIn, 32);
        g_tracer->Trace(kPrefix, "ReceiveAppli - Envoi Trames:: - fctIn : ", fct, 32);
        g_tracer->Trace(kPrefix, "ReceiveAppli - Envoi Trames:: - fctOut : ", fctExpected, 32);
        if (!isTerminalRequest(fctExpected)) fctRef = fctExpected;
        g_tracer->Trace(kPrefix, "ReceiveAppli - Envoi Trames:: - fctOut : ", fctExpected, 32);
        g_tracer->Trace(kPrefix, "ReceiveAppli - Envoi Trames:: - fctIn : ", fct, 32);
        g_tracer->Trace(kPrefix, "ReceiveAppli - Envoi Trames:: - fctRef : ", fctRef, 32);

        const bool accepted = fct == fctExpected || (!fct.empty() && fct == fctRef) ||
                              isTerminalRequest(fct) || fctExpected == VeskaConsts::Misc::PASS;
        if (accepted) {
            Empil("", &fct, 1, &msgOut);
            tracing::TraceMessage(kPrefix, "ReceiveAppli - Trames:: envoyé - ucMsgOut : ", msgOut,
                                  32);
            preProcess->PreSend(msgOut, VeskaConsts::Trames::AK);
            if (fct == fctRef) fctRef.clear();
            return Responses::OK;
        }
        Empil(dsyncData(), &fctExpected, 4, &msgOut);
        tracing::TraceMessage(
            kPrefix, "ReceiveAppli - Responses::DSYNC - NTrames:: envoyé- ucMsgOut : ", msgOut, 32);
        preProcess->PreSend(msgOut, VeskaConsts::Trames::NK);
        return Responses::FAILURE;
    }

    if (!acknowledged) return Responses::FAILURE;
    Empil(dsyncData(), &fctExpected, 4, &msgOut);
    tracing::TraceMessage(kPrefix, "ReceiveAppli - DEFAULT NTrames:: envoyé- ucMsgOut : ", msgOut,
                          32);
    preProcess->PreSend(msgOut, VeskaConsts::Trames::NK);
    return Responses::FAILURE;
}
