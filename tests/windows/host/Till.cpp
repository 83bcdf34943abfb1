// A cash register built against the public header alone, the same source on Linux and on
// Windows (MinGW, veska_api.dll): it runs one case against the terminal on COM1 and prints what
// a till would see, in words that do not change from one run to the next (tests/windows/
// host-vs-sim.sh compares the two builds' lines).
//
//   till payment | echo | abort | hangup
#include <veska_api.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using VESKA_ECR_INTERFACE::API_Interface;

int g_displays = 0;
int g_prints = 0;

int onDisplay(std::string* dc) {
    ++g_displays;
    std::printf("display %s\n", dc->c_str());
    return 0;
}

// Receipt lines hold the day and time: counted, not shown.
int onPrint(std::string*) {
    ++g_prints;
    return 0;
}

std::string item(const std::string& tag, const std::string& value) {
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", value.size());
    return tag + length + value;
}

// The result code, and the tags of the response's items (their values hold times and numbers).
void show(const char* what, const std::string& result, const std::string& response) {
    const std::string code = result.size() == 12 ? result.substr(8) : "?" + result;
    std::string tags;
    for (size_t at = 0; at + 8 <= response.size();) {
        tags += (tags.empty() ? "" : " ") + response.substr(at, 4);
        at += 8 + static_cast<size_t>(std::stoi(response.substr(at + 4, 4)));
    }
    std::printf("%s result %s items [%s] displays %d prints %d\n", what, code.c_str(), tags.c_str(),
                g_displays, g_prints);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "payment";
    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    if (api->getAPIStatus() != 0) {
        std::printf("configuration failed\n");
        VESKA_ECR_INTERFACE::delAPI(api);
        return 2;
    }
    api->setDisplayFunction(onDisplay);
    api->setPrintFunction(onPrint);
    std::string result, response;
    const std::string sale = item("0004", "1250");
    if (which == "echo") {
        api->EchoTest("", &result, &response);
        show("EchoTest", result, response);
    } else if (which == "abort") {
        // The cashier cancels while the customer holds the card.
        std::thread cashier([api] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            std::string r;
            api->Abort("", &r);
        });
        api->Payment(sale, &result, &response);
        cashier.join();
        show("Payment", result, response);
    } else {
        api->Payment(sale, &result, &response);
        show("Payment", result, response);
    }
    VESKA_ECR_INTERFACE::delAPI(api);
    std::fflush(stdout);
    return 0;
}
