/*
 * Records each callback call in one process-wide Host, then answers or throws as its fields say.
 * The call is noted before anything can throw, so a failing callback still appears in the list.
 * ResetHost puts every field back to its default, so that one test's settings do not reach the
 * next.
 */
#include "tests/dialogue/HostCallbacks.h"

#include <stdexcept>

namespace dialogue {

Host& host() {
    static Host h;
    return h;
}

void ResetHost() {
    host() = Host();
}

int OnDisplay(std::string* dc) {
    host().calls.push_back("display:" + *dc);
    if (host().duringDisplay) host().duringDisplay();
    if (host().displayThrows) throw std::runtime_error("ecran absent");
    return 0;
}

int OnPrint(std::string* dc) {
    host().calls.push_back("print:" + *dc);
    if (host().printThrows) throw 42;
    return 0;
}

int OnInput(std::string dc, std::string* answer, std::string* second) {
    host().calls.push_back("input:" + dc);
    if (!host().inputAnswers.empty()) {
        if (!host().inputAnswers.front().empty()) *answer = host().inputAnswers.front();
        // An untouched-answer entry is used up too, so the next call gets the next entry.
        host().inputAnswers.pop_front();
    }
    if (!host().inputSecondAnswer.empty()) *second = host().inputSecondAnswer;
    if (host().inputThrows) throw std::logic_error("saisie impossible");
    return 0;
}

void RegisterHost(VESKA_ECR_INTERFACE::API_Interface& api) {
    api.setDisplayFunction(OnDisplay);
    api.setPrintFunction(OnPrint);
    api.setECRInputFunction(OnInput);
}

}  // namespace dialogue
