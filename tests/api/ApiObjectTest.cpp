// The API object: its port number, its status after configuration, the do-nothing base class,
// and destroying objects in every state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/CRS232.h"
#include "message/CPostProcess.h"
#include "tests/support/IniWriter.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/Pty.h"
#include "tracing/CTracing.h"
#include "veska_api.h"

using VESKA_ECR_INTERFACE::API_Interface;
using VESKA_ECR_INTERFACE::delAPI;
using VESKA_ECR_INTERFACE::newAPI;
using VESKA_ECR_INTERFACE::VESKAAPI;

namespace {

const char kConfigError[] = " - Erreur de configuration.\r\nFin du programme.\r\n";

// Port number 1 is the pty; port number 0 names no COM port.
std::string portOneIsThePty(const peer::Pty& pty) {
    testing_support::IniOptions ini;
    ini.device = pty.slavePath();
    return testing_support::IniText(ini);
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The object keeps the low 16 bits of the port it is given.
TEST(ApiObject, PortNumberIsTheLowSixteenBits) {
    const struct {
        int given;
        bool portOne;
    } cases[] = {{1, true}, {65537, true}, {-65535, true}, {65536, false}, {0, false}};
    testing_support::Workspace ws;
    peer::Pty pty;
    ASSERT_TRUE(pty.ok());
    ws.writeConfig(portOneIsThePty(pty));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        API_Interface* api = newAPI(c.given);
        EXPECT_EQ(api->getAPIStatus(), 0);
        ASSERT_NE(g_postProcess->Port(), nullptr);
        EXPECT_EQ(g_postProcess->Port()->GetStatus(), c.portOne ? 3 : -1);
        delAPI(api);
    }
}

TEST(ApiObject, TheDefaultConstructorConfiguresPortOne) {
    testing_support::Workspace ws;
    peer::Pty pty;
    ASSERT_TRUE(pty.ok());
    ws.writeConfig(portOneIsThePty(pty));
    VESKAAPI api;
    EXPECT_EQ(api.getAPIStatus(), 0);
    ASSERT_NE(g_postProcess->Port(), nullptr);
    EXPECT_EQ(g_postProcess->Port()->PortName(), pty.slavePath());
    EXPECT_EQ(g_postProcess->Port()->GetStatus(), 3);
}

// A configuration that fails marks the object -10 and traces the error at level 255; the
// object is returned all the same, and its operations fail without a line.
TEST(ApiObject, AFailedConfigurationGivesMinusTen) {
    const struct {
        const char* name;
        const char* config;  // nullptr: no file
    } cases[] = {{"no file", nullptr}, {"invalid connection", "[NETWORK]\nSupport = rs232\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::Workspace ws;
        g_postProcess->ReleasePort();  // as in a process that never had a port
        if (c.config) ws.writeConfig(c.config);
        // Prefixes on, and only level 255 passes: the entry shows it has both.
        g_tracer->SetTraceMode(4);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        API_Interface* api = newAPI(1);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(api, nullptr);
        EXPECT_EQ(api->getAPIStatus(), -10);
        const std::string log = ws.traceText();
        EXPECT_TRUE(endsWith(log, kConfigError)) << log;

        std::string dc2 = "keep", dc3 = "keep";
        api->EchoTest("", &dc2, &dc3);
        EXPECT_EQ(dc2, "000800041068");
        delAPI(api);  // closes nothing, fails nothing
    }
}

// The status tells only whether the file was read: a port that cannot open leaves it at 0.
TEST(ApiObject, APortThatDoesNotOpenStillGivesZero) {
    testing_support::Workspace ws;
    ws.writeConfig("[RS232]\ndevicePort1 = /dev/ttyS0\n");
    API_Interface* api = newAPI(1);
    EXPECT_EQ(api->getAPIStatus(), 0);
    ASSERT_NE(g_postProcess->Port(), nullptr);
    EXPECT_EQ(g_postProcess->Port()->GetStatus(), -1);
    delAPI(api);
    // Nothing was open: nothing is closed.
    EXPECT_TRUE(testing_support::EntriesStartingWith(ws.traceText(), "CRS232 - ClosePort").empty());
}

// The base class is complete and does nothing: no configuration, no trace, outputs untouched.
TEST(ApiObject, TheBaseClassDoesNothing) {
    testing_support::Workspace ws;
    CRS232* portBefore = g_postProcess->Port();
    API_Interface base;
    API_Interface withPort(7);
    for (API_Interface* api : {&base, &withPort}) {
        std::string a = "keep", b = "keep";
        const std::vector<std::function<void()>> calls = {
            [&] { api->SignOn("00010001x", &a, &b); },
            [&] { api->OpenSession("x", &a, &b); },
            [&] { api->Payment("x", &a, &b); },
            [&] { api->RefillCard("x", &a, &b); },
            [&] { api->Abort("x", &a); },
            [&] { api->CloseSession("x", &a, &b); },
            [&] { api->SignOff(&b); },
            [&] { api->ManualEndOfDay("x", &a, &b); },
            [&] { api->TotalReceipt("x", &a, &b); },
            [&] { api->TransactReceiptDuplicate("x", &a, &b); },
            [&] { api->TransactStatus("x", &a, &b); },
            [&] { api->EchoTest("x", &a, &b); },
            [&] { api->TransLog("x", &a, &b); },
            [&] { api->Void("x", &a, &b); },
            [&] { api->ETopUp("x", &a, &b); },
            [&] { api->ETopUpStatus("x", &a, &b); },
            [&] { api->setPrintFunction(nullptr); },
            [&] { api->setDisplayFunction(nullptr); },
            [&] { api->setECRInputFunction(nullptr); },
            [&] { api->ClosePort(); },
        };
        for (const auto& call : calls) call();
        EXPECT_EQ(a, "keep");
        EXPECT_EQ(b, "keep");
        EXPECT_EQ(api->getAPIStatus(), 0);
    }
    delAPI(new API_Interface());
    delAPI(nullptr);
    EXPECT_EQ(g_postProcess->Port(), portBefore);
    EXPECT_EQ(ws.traceText(), "");
}

}  // namespace
