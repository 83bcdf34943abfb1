#include <cctype>
#include <exception>
#include <string>
#include <utility>

#include "api/RunnerState.h"
#include "api/modern/RunnerHooks.h"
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

std::string _fctID;
std::string* _pDC1 = nullptr;
std::string _sDC2;
std::string _sDC3;

namespace VESKA_ECR_INTERFACE {

namespace {

constexpr const char* kPrefix = text::kApiPrefix;

std::string resultItem(const std::string& code) {
    std::string item;
    g_postProcess->addTagValue(&item, VeskaConsts::SubTAGs::tag0008, code);
    return item;
}

void purgeLine() {
    g_postProcess->PurgePort();
}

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
        g_tracer->Trace(kPrefix, std::string(text::kCallbackException) + what + " : ", "?", 255);
    }
}

}  // namespace

unsigned int VESKAAPI::FunctionTemplate(void* api) {
    // The callbacks as they are when the run starts: the host replaces them between
    // operations, and the object may be deleted from inside one of them.
    VESKAAPI* self = static_cast<VESKAAPI*>(api);
    const DisplayFunction displayFunction = self != nullptr ? self->displayFunction : nullptr;
    const PrintFunction printFunction = self != nullptr ? self->printFunction : nullptr;
    const ECRInputFunction ecrInputFunction = self != nullptr ? self->ecrInputFunction : nullptr;
    g_postProcess->BeginOperation();
    std::string fctOut = _fctID;
    std::string fctIn;
    std::string bufDC1 = _pDC1 != nullptr ? *_pDC1 : std::string();
    std::string bufDC3;
    std::string dc2, dc3;
    std::string tagResult = ResultIDs::R0000;
    std::string answer1, answer2;

    for (bool running = true; running;) {
        if (g_tracer->Enabled(128))
            g_tracer->Trace(kPrefix, text::kRunnerBefore, fctOut + " - " + fctIn, 128);
        // Every branch that runs on gives bufDC1 its next value.
        int status = g_postProcess->communicateClient(std::move(bufDC1), &bufDC3, fctOut, &fctIn);
        if (g_tracer->Enabled(128))
            g_tracer->Trace(kPrefix, text::kRunnerAfter, fctOut + " / " + fctIn, 128);

        switch (status) {
            case Responses::OK:
                break;
            case Responses::TIMEOUT:
                dc2 = resultItem(ResultIDs::R106B);
                running = false;
                continue;
            case Responses::FAILURE:
            case Responses::EOT:
            case Responses::FORMAT_ERROR:
                dc2 = resultItem(ResultIDs::R1068);
                purgeLine();
                running = false;
                continue;
            default:
                // A status the exchange never gives (the receive skips what is not an
                // answer until its deadline): the run ends, the request is not sent again.
                g_tracer->Trace(kPrefix, text::kRunnerTooManyEmpty, std::to_string(status), 255);
                dc2 = resultItem(ResultIDs::R1068);
                purgeLine();
                running = false;
                continue;
        }

        if (fctOut == FunctionIDs::Abort) {
            running = false;
        } else if (fctIn == _fctID) {
            if (bufDC3.empty()) {
                dc2 = resultItem(ResultIDs::R1100);
                purgeLine();
            } else {
                dc3 = std::move(bufDC3);
                tagResult = g_postProcess->getTagValue(&dc3, VeskaConsts::SubTAGs::tag000B);
                if (!tagResult.empty()) {
                    dc2 = resultItem(tagResult);
                } else {
                    dc2 = resultItem(ResultIDs::R1068);
                    purgeLine();
                }
            }
            running = false;
        } else if (fctIn == FunctionIDs::Display) {
            if (displayFunction != nullptr) callHost("Display", [&] { displayFunction(&bufDC3); });
            fctOut = FunctionIDs::Display;
            bufDC1.clear();
        } else if (fctIn == FunctionIDs::Print) {
            if (printFunction != nullptr) callHost("Print", [&] { printFunction(&bufDC3); });
            fctOut = FunctionIDs::Print;
            bufDC1.clear();
        } else if (fctIn == FunctionIDs::ECRInput) {
            answer1.clear();
            answer2.clear();
            if (ecrInputFunction != nullptr)
                callHost("ECRInput", [&] { ecrInputFunction(bufDC3, &answer1, &answer2); });
            fctOut = FunctionIDs::ECRInput;
            bufDC1 = answer1;
        } else if (fctIn == FunctionIDs::Intermediate) {
            if (auto hook = veska::detail::GetIntermediateHook())
                callHost("Intermediate", [&] { hook(self, bufDC3); });
            fctOut = FunctionIDs::Intermediate;
            bufDC1.clear();
        } else {
            dc2 = resultItem(ResultIDs::R1068);
            purgeLine();
            running = false;
        }
        // Still running: a terminal request was served and bufDC1 holds its answer.
        if (running) journal::CJournal::Get().Served(fctIn, bufDC3, bufDC1);
    }

    _sDC2 = dc2;
    _sDC3 = std::move(dc3);
    if (g_tracer->Enabled(255))
        g_tracer->Trace(kPrefix, text::kResult, tracing::MaskContainer(_sDC2) + ">", 255);
    std::string code = g_postProcess->getTagValue(&dc2, VeskaConsts::SubTAGs::tag0008);
    return leadingDigits(code);
}

}  // namespace VESKA_ECR_INTERFACE
