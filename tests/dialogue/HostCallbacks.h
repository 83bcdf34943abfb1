// The cash-register side of the callbacks: records every call in order and answers or throws as
// the test asks. One set per process, as the callbacks are plain functions.
#ifndef VESKA_TESTS_DIALOGUE_HOSTCALLBACKS_H
#define VESKA_TESTS_DIALOGUE_HOSTCALLBACKS_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "veska_api.h"

namespace dialogue {

struct Host {
    // "display:<dc>", "print:<dc>", "input:<dc>", in call order.
    std::vector<std::string> calls;
    // What the input callback writes into its first answer string, one entry per call;
    // "" leaves it untouched. When empty, no answer is written.
    std::deque<std::string> inputAnswers;
    // Written into the second answer string on every input call.
    std::string inputSecondAnswer;
    bool displayThrows = false;
    bool printThrows = false;
    bool inputThrows = false;
    // Run inside the display callback, to look at the library's state mid-run.
    std::function<void()> duringDisplay;
};

Host& host();
void ResetHost();

int OnDisplay(std::string* dc);
int OnPrint(std::string* dc);
int OnInput(std::string dc, std::string* answer, std::string* second);

// Registers the three callbacks above.
void RegisterHost(VESKA_ECR_INTERFACE::API_Interface& api);

}  // namespace dialogue

#endif
