/*
 * Joins and splits application messages: a three-character header, a four-character function
 * identifier, then the data container. Empil writes this layout and traces the result; Depil cuts
 * at the same fixed offsets and does not check the header.
 */
#include <string>
#include <string_view>

#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "message/VeskaConsts.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"
#include "tracing/TraceTexts.h"

namespace text = tracing::text;

namespace {
constexpr const char* kPrefix = text::kProcessPrefix;
constexpr size_t kHeader = 3;
constexpr size_t kFunction = 4;
}  // namespace

int CPostProcess::Empil(std::string dataContainer, std::string* fctID, short sequence,
                        std::string* out) {
    CRS232* port = Port();
    const bool acknowledged = port != nullptr && port->ackFlag != 0;
    std::string message;
    message.reserve(kHeader + kFunction + dataContainer.size());
    // Without acknowledgement, sequences 1 to 3 get the NoSequence header; 4 to 6 keep theirs
    // either way.
    if (sequence >= 1 && sequence <= 3 && acknowledged) {
        message = "FF";
        message.push_back(static_cast<char>('0' + sequence));
    } else if (sequence >= 4 && sequence <= 6) {
        message = "F0";
        // Sequence 4 gives F01 and 6 gives F03.
        message.push_back(static_cast<char>('0' + sequence - 3));
    } else {
        message = VeskaConsts::FctIDHdr::NoSequence;
    }
    if (fctID != nullptr && !fctID->empty())
        message.append(*fctID);
    else
        message.append("FFFE");
    message.append(dataContainer);
    tracing::TraceMessage(kPrefix, text::kEmpil, message, 32);
    if (out != nullptr) *out = std::move(message);
    return 0;
}

int CPostProcess::Depil(std::string message, std::string* fctID, std::string* dataContainer) {
    tracing::TraceMessage(kPrefix, text::kDepilFrame, message, 32);
    // Seven characters, with an empty container, is the shortest accepted; clearing the outputs
    // lets callers that ignore the -1, such as TakeAbortAck, see an empty identifier.
    if (message.size() < kHeader + kFunction) {
        if (fctID != nullptr) fctID->clear();
        if (dataContainer != nullptr) dataContainer->clear();
        return -1;
    }
    // The outputs take their parts in place, keeping the storage they already have.
    const std::string_view view(message);
    const std::string_view fct = view.substr(kHeader, kFunction);
    g_tracer->Trace(kPrefix, text::kDepilFunction, fct, 32);
    const std::string_view dc = view.substr(kHeader + kFunction);
    tracing::TraceContainer(kPrefix, text::kDepilContainer, dc, 32);
    // The views point into the by-value copy, so an output may be the caller's own source string.
    if (fctID != nullptr) fctID->assign(fct.data(), fct.size());
    if (dataContainer != nullptr) dataContainer->assign(dc.data(), dc.size());
    return 0;
}
