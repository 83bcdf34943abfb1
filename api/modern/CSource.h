// The C value of a result's source.
#ifndef VESKA_API_MODERN_CSOURCE_H
#define VESKA_API_MODERN_CSOURCE_H

#include "veska/Result.h"
#include "veska_api_c.h"

namespace capi {

// Maps by name and not by casting, so the order of veska::Source can change without changing the C
// values.
inline int sourceCode(veska::Source source) {
    switch (source) {
        case veska::Source::Terminal:
            return VESKA_SOURCE_TERMINAL;
        case veska::Source::Timeout:
            return VESKA_SOURCE_TIMEOUT;
        case veska::Source::LineFailure:
            return VESKA_SOURCE_LINE_FAILURE;
        case veska::Source::NoResultCode:
            return VESKA_SOURCE_NO_RESULT_CODE;
        case veska::Source::EmptyResponse:
            return VESKA_SOURCE_EMPTY_RESPONSE;
        case veska::Source::Busy:
            return VESKA_SOURCE_BUSY;
        case veska::Source::AbortSent:
            return VESKA_SOURCE_ABORT_SENT;
        // There is no default label, so a compiler that checks switches can point out a new
        // enumerator. None and values outside the enumeration both end as VESKA_SOURCE_NONE.
        case veska::Source::None:
            break;
    }
    return VESKA_SOURCE_NONE;
}

}  // namespace capi

#endif
