// A modern result made from the run's outcome, as the runner built it: no text is read again to
// learn where the code came from.
#ifndef VESKA_API_MODERN_RESULTOF_H
#define VESKA_API_MODERN_RESULTOF_H

#include "api/Outcome.h"
#include "veska/Result.h"

namespace veska {
namespace detail {

struct ResultOf {
    // signOff: the operation returns no result item; its code is its response's own.
    static Result From(const VESKA_ECR_INTERFACE::Outcome& outcome, bool signOff = false) {
        using Outcome = VESKA_ECR_INTERFACE::Outcome;
        Result r;
        r.responseText_ = outcome.response;
        r.wellFormed_ = Container::tryParse(outcome.response, &r.response_);
        if (!signOff || outcome.source == Outcome::Source::Terminal) {
            r.code_ = outcome.code;
            r.source_ = sourceOf(outcome.source);
            r.resultItem_ = outcome.resultItem();
        }
        r.requestSent_ = outcome.requestSent;
        r.unknown_ = outcome.unknown;
        r.journalEntry_ = static_cast<long long>(outcome.journalEntry);
        r.journalDegraded_ = outcome.journalDegraded;
        return r;
    }

    static Source sourceOf(VESKA_ECR_INTERFACE::Outcome::Source source) {
        using From = VESKA_ECR_INTERFACE::Outcome::Source;
        switch (source) {
            case From::Terminal:
                return Source::Terminal;
            case From::Timeout:
                return Source::Timeout;
            case From::LineFailure:
                return Source::LineFailure;
            case From::NoResultCode:
                return Source::NoResultCode;
            case From::EmptyResponse:
                return Source::EmptyResponse;
            case From::Busy:
                return Source::Busy;
            case From::AbortSent:
                return Source::AbortSent;
            case From::None:
                break;
        }
        return Source::None;
    }
};

}  // namespace detail
}  // namespace veska

#endif
