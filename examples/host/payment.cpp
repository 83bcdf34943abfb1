// A minimal cash-register host: one payment, the terminal's display and print requests shown,
// the result code printed. Run it in a directory that holds Config/ECREFTApi.ini and Log/.
#include <veska_api.h>
#include <veska_version.h>

#include <cstdio>
#include <string>

static_assert(VESKA_API_VERSION >= VESKA_API_VERSION_CHECK(1, 0, 0), "needs version 1 or later");

namespace {

int onDisplay(std::string* dc) {
    std::printf("display: %s\n", dc->c_str());
    return 0;
}

int onPrint(std::string* dc) {
    std::printf("print: %s\n", dc->c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string amount = argc > 1 ? argv[1] : "1000";
    VESKA_ECR_INTERFACE::API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    if (api->getAPIStatus() != 0) {
        std::fprintf(stderr, "configuration failed\n");
        VESKA_ECR_INTERFACE::delAPI(api);
        return 2;
    }
    api->setDisplayFunction(onDisplay);
    api->setPrintFunction(onPrint);

    char length[8];
    std::snprintf(length, sizeof length, "%04zu", amount.size());
    std::string request = std::string("0004") + length + amount;  // amount item
    std::string result, response;
    api->Payment(request, &result, &response);
    VESKA_ECR_INTERFACE::delAPI(api);

    // The result item is "0008" "0004" and the code.
    const std::string code = result.size() == 12 ? result.substr(8) : "";
    std::printf("result: %s\nresponse: %s\n", code.c_str(), response.c_str());
    return code == "0000" ? 0 : 1;
}
