/*
 * Sends a message as header, text and optional trailer, and in the other direction asks the port
 * for a frame until one arrives or the time is up, then turns its type into a response code. The
 * port's crcFlag decides both whether a trailer is added and whether one is expected. A received
 * message is handed over before the trailer and the type are judged, so the caller's data is
 * changed even when the returned code is an error.
 */
#include "link/CPreProcess.h"

#include <cstdio>

#include "link/CRS232.h"
#include "link/CTimer.h"
#include "link/Checksum.h"
#include "link/FrameFormat.h"
#include "link/FrameVocabulary.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"
#include "tracing/TraceLine.h"
#include "tracing/TraceTexts.h"

using VeskaConsts::Responses;
using VeskaConsts::Trames;
namespace text = tracing::text;

namespace {
constexpr const char* kPrefix = text::kPreProcessPrefix;
}

short CPreProcess::PreSend(std::string data, std::string type) {
    std::string out = frame::Header(type, data.size());
    const bool withTrailer = port != nullptr && port->crcFlag != 0;
    {
        // The block ends this trace line before Send, which traces lines of its own.
        tracing::TraceLine line;
        g_tracer->Trace(kPrefix, text::kPreSend, 3);
        g_tracer->TraceRaw(std::string_view(out).substr(0, frame::kMarkerLength + 2), 2);
        g_tracer->TraceRaw(std::string_view(out).substr(frame::kMarkerLength + 2), 3);
        tracing::TraceRawMessage(data, 3);
        out.append(data);
        if (withTrailer) {
            // Computed over the header and the message together, so the message must already be
            // appended.
            std::string trailer = FrameTrailer(out);
            g_tracer->TraceRaw(trailer, 3);
            out.append(trailer);
        }
    }
    if (port != nullptr) port->Send(out);
    return 0;
}

short CPreProcess::PreReceive(std::string* data, int timeout) {
    CTimer timer;
    timer.Start();
    std::string trame;
    int result;
    int32_t elapsed = 0;
    // The body runs at least once, so a timeout of 0 still looks at the line. Only IO_ERROR is
    // tried again; any other result ends the wait.
    do {
        if (g_tracer->Enabled(8)) {
            tracing::TraceLine line;
            g_tracer->Trace(kPrefix, text::kElapsed, 8);
            char buf[64];
            snprintf(buf, sizeof buf, "%ld%s%ld", static_cast<long>(elapsed),
                     text::kTimeoutSeparator, static_cast<long>(timeout));
            g_tracer->TraceRaw(buf, 8);
        }
        // The receive lock, and a frame that has begun, are waited for within what is left of
        // this wait; a line that has gone down ends the wait at once.
        if (port != nullptr && port->LineDown()) {
            result = Responses::FAILURE;
            break;
        }
        // With a timeout of 3000 and 1200 elapsed, 1800 ms are left for the lock and for the
        // frame. A negative rest becomes 0.
        const int left = timeout - elapsed;
        const int lockWait = left > 0 ? left : 0;
        result =
            port == nullptr ? Responses::IO_ERROR : port->ReceiveWithin(&trame, lockWait, lockWait);
        elapsed = timer.Elapsed();
    } while (elapsed < timeout && result == Responses::IO_ERROR);

    tracing::TraceFrame(kPrefix, text::kPreReceiveFrame, trame, 8);

    // An IO_ERROR that is still there after the loop means that the time ran out.
    if (result == Responses::IO_ERROR) return Responses::TIMEOUT;
    if (result != Responses::OK) return static_cast<short>(result);

    // The port cannot be null here: without one the result was IO_ERROR, which has already
    // returned.
    const bool withTrailer = port->crcFlag != 0;
    // A frame shorter than a trailer is counted whole, because the subtraction would wrap around
    // to a huge size. The length test below then rejects it.
    const size_t counted = withTrailer && trame.size() >= frame::kTrailerLength
                               ? trame.size() - frame::kTrailerLength
                               : trame.size();
    const bool match =
        !withTrailer ||
        (trame.size() >= static_cast<size_t>(frame::kHeaderLength + frame::kTrailerLength) &&
         FrameTrailer(std::string_view(trame).substr(0, counted)) ==
             std::string_view(trame).substr(counted));
    // The type is kept before the frame's own buffer becomes the message.
    char typeText[2] = {};
    const std::string_view typeOfFrame = std::string_view(trame).substr(frame::kMarkerLength, 2);
    typeOfFrame.copy(typeText, sizeof typeText);
    const std::string_view type(typeText, typeOfFrame.size());
    if (data != nullptr) {
        // A frame of just a header leaves the message empty. Otherwise the trailer is cut off,
        // then the header, and the buffer is swapped, not copied; trame then holds the caller's
        // old text and must not be read again.
        if (counted > static_cast<size_t>(frame::kHeaderLength)) {
            trame.resize(counted);
            trame.erase(0, frame::kHeaderLength);
            data->swap(trame);
        } else {
            data->clear();
        }
    }
    // Tested before the type, since the type of a damaged frame may itself be wrong.
    if (!match) {
        g_tracer->Trace(kPrefix, text::kBadTrailer, 32);
        return Responses::CRC_ERROR;
    }

    if (type == Trames::OT) {
        // Nothing is purged: a final response may already follow the "OT" on the line.
        g_tracer->Trace(kPrefix, text::kEndOfTransmission, 32);
        return Responses::EOT;
    }
    if (type == Trames::AK) {
        g_tracer->Trace(kPrefix, text::kAckReceived, 32);
        return Responses::ACK;
    }
    if (type == Trames::NK) {
        g_tracer->Trace(kPrefix, text::kNakReceived, 32);
        return Responses::NAK;
    }
    if (type == Trames::IX) {
        g_tracer->Trace(kPrefix, text::kMessageReceived, 32);
        return Responses::OK;
    }
    // A whole frame of any other type is reported as a failure, though data still holds its
    // message.
    g_tracer->Trace(kPrefix, text::kOtherReceived, 32);
    return Responses::FAILURE;
}
