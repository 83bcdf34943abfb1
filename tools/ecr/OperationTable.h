// Every operation of the library as veska-ecr runs it: its name, its terminal function and how
// its outputs come back.
#ifndef VESKA_TOOLS_ECR_OPERATIONTABLE_H
#define VESKA_TOOLS_ECR_OPERATIONTABLE_H

#include <string>
#include <vector>

#include "message/Operations.h"
#include "veska_api.h"

namespace ecr {

struct Operation {
    using Outputs = operations::Outputs;
    const char* name;  // as in the API
    const char* fct;
    Outputs outputs;
    const char* help;
    // Runs it; result and response receive the outputs the operation has.
    void (*run)(VESKA_ECR_INTERFACE::VESKAAPI& api, const std::string& request, std::string* result,
                std::string* response);
};

const std::vector<Operation>& Operations();

}  // namespace ecr

#endif
