// The adapter is pulled and plugged back in between operations: the configuration names a
// stable path (a link, as /dev/serial/by-id/... is), the next operation on the same object
// reopens it with the same settings, and goes on when the device is back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/dialogue/Rig.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using dialogue::kApproved;
using dialogue::kSale;
using peer::TerminalPeer;

namespace {

class Replug : public ::testing::TestWithParam<bool> {};

TEST_P(Replug, TheSameObjectWorksAgainOnceTheDeviceIsBack) {
    const bool ack = GetParam();
    testing_support::Workspace ws;
    const std::string stable = ws.dir() + "/usb-terminal";
    auto first = std::make_unique<TerminalPeer>(ack);
    ASSERT_EQ(symlink(first->path().c_str(), stable.c_str()), 0);
    ws.configureLine(stable, ack ? 1 : 0);
    first->serve("F003", {}, kApproved);
    first->receiveRequest("F003").pause(100).hangUp();
    first->start();

    auto* api = VESKA_ECR_INTERFACE::newAPI(1);
    ASSERT_EQ(api->getAPIStatus(), 0);
    std::string dc2, dc3;
    api->Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);

    // Pulled during the wait: "1068" at once.
    const auto start = std::chrono::steady_clock::now();
    api->Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(dc2, "000800041068");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(first->finish(), "");

    // Still unplugged: the reopen finds nothing usable and the operation fails at once.
    first.reset();
    ASSERT_EQ(unlink(stable.c_str()), 0);
    api->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800041068");

    // Plugged back in: a new device behind the same path.
    TerminalPeer second(ack);
    ASSERT_EQ(symlink(second.path().c_str(), stable.c_str()), 0);
    second.serve("F00F", {}, kApproved);
    second.start();
    api->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_EQ(second.finish(), "");
    const std::string trace = ws.traceText();
    EXPECT_NE(trace.find("CRS232 - Reouverture du port. Port Name : " + stable), std::string::npos);
    VESKA_ECR_INTERFACE::delAPI(api);
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, Replug, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Ack" : "Plain"; });

}  // namespace
