#include "tools/ecr/doctor/Probe.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "message/ResultCodes.h"
#include "tools/ecr/doctor/Files.h"
#include "veska_api.h"

namespace doctor {

void probe(Report& r, int port, bool network) {
    r.heading("Echo test on the line");
    std::cout.flush();
    using Clock = std::chrono::steady_clock;
    VESKA_ECR_INTERFACE::API_Interface* api =
        VESKA_ECR_INTERFACE::newAPI(static_cast<unsigned short>(port));
    if (api->getAPIStatus() != 0) {
        std::cout << "\n";
        r.fail("the library could not configure itself (status " +
                   std::to_string(api->getAPIStatus()) + ")",
               "");
        VESKA_ECR_INTERFACE::delAPI(api);
        return;
    }
    std::string result, response;
    const auto start = Clock::now();
    api->EchoTest("", &result, &response);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    VESKA_ECR_INTERFACE::delAPI(api);
    std::fflush(stdout);
    const std::string code = result.size() == 12 ? result.substr(8, 4) : "";
    const std::string took = std::to_string(ms) + " ms";
    const std::string trace = "veska-trace Log/" + todaysTraceName() + " shows the dialogue";
    if (code == "0000") {
        r.ok("the terminal answered the echo test in " + took + " (0000)");
    } else if (code == "106B") {
        r.fail("no answer from the terminal: the echo test ended with 106B after " + took,
               (network ? "the connection was made but nothing came back: check that the "
                          "terminal is in cash-register mode over IP and that ACK and CRC match "
                          "its settings; "
                        : "check the cable and that the terminal is on and in cash-register "
                          "mode; BAUDRATE, ACK and CRC must match the terminal's settings; ") +
                   trace);
    } else if (code == "1068" || code == "1100" || code.empty()) {
        const char* message = code.empty() ? nullptr : VeskaConsts::resultMessage(code.c_str());
        r.fail("the echo test failed after " + took + " with " +
                   (code.empty() ? "no result" : code) +
                   (message != nullptr ? std::string(" (") + message + ")" : ""),
               trace);
    } else {
        const char* message = VeskaConsts::resultMessage(code.c_str());
        r.ok("the terminal answered the echo test in " + took + ", with code " + code +
             (message != nullptr ? std::string(" (") + message + ")" : "") + ": the line works");
    }
}

}  // namespace doctor
