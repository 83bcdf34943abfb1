// Values read from the file: time-outs, trace mode and switches, and files that are not what
// they should be.
#include <string>

#include "tests/config/ConfigFixture.h"
#include "tracing/CTracing.h"

using config_test::ConfigTest;

namespace {

TEST_F(ConfigTest, AcknowledgementTimeOutIsTakenAsConfigured) {
    const struct {
        const char* value;  // nullptr: no key
        int ms;
    } cases[] = {{nullptr, 5000}, {"0", 0}, {"-2", -2000}, {"3", 3000}, {"0x10", 16000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        std::string text = "[TIMEOUTS]\n";
        if (c.value) text += std::string("ACKTIMEOUT = ") + c.value + "\n";
        EXPECT_EQ(configure(text), 0);
        // The fallback of setTimeouts is for its arguments, not for configured values.
        EXPECT_EQ(g_postProcess->ackTimeout, c.ms);
        EXPECT_EQ(g_postProcess->curAckTimeout, c.ms);
    }
}

// The mode is narrowed to 16 bits; zero or below becomes 1. It applies to the tracer the new
// port installed.
TEST_F(ConfigTest, TraceModeKeepsItsLowSixteenBits) {
    const struct {
        const char* value;
        short mode;
    } cases[] = {{nullptr, 1}, {"0", 1}, {"-5", 1},    {"32768", 1},    {"65535", 1},
                 {"65540", 4}, {"4", 4}, {"255", 255}, {"32767", 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "absent");
        g_tracer->SetTraceMode(99);
        std::string text = "[PARAM]\n";
        if (c.value) text += std::string("TRCMODE = ") + c.value + "\n";
        EXPECT_EQ(configure(text), 0);
        EXPECT_EQ(g_tracer->GetTraceMode(), c.mode);
    }
}

TEST_F(ConfigTest, SwitchesAreStoredOnTheNewPortInSixteenBits) {
    const struct {
        const char* lines;
        short ack, crc, cbck;
    } cases[] = {
        {"", 0, 0, 0},
        {"ACK = 1\nCRC = 1\nCBCK = 1\n", 1, 1, 1},
        {"ACK = 65537\nCRC = -1\nCBCK = 2\n", 1, -1, 2},
        {"ACK = yes\nCRC = 0\n", 0, 0, 0},  // not a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(configure(std::string("[PARAM]\n") + c.lines), 0);
        ASSERT_NE(port(), nullptr);
        EXPECT_EQ(port()->ackFlag, c.ack);
        EXPECT_EQ(port()->crcFlag, c.crc);
        EXPECT_EQ(port()->cbckFlag, c.cbck);
    }
}

// An argument above 0 is put in force; anything else gives the configured value. The
// acknowledgement and callback time-outs are always the configured ones.
TEST_F(ConfigTest, SetTimeoutsFallsBackToTheConfiguredValues) {
    ASSERT_EQ(configure("[TIMEOUTS]\nACKTIMEOUT = 1\nOPRTIMEOUT = 2\nTRNSTIMEOUT = 3\n"
                        "ENDDAYTIMEOUT = 4\nCALLBACKTIMEOUT = 5\nETOPUPTIMEOUT = 6\n"),
              0);
    const struct {
        int trans, oper, endDay, eTopUp;
        int curTrans, curOper, curEndDay, curETopUp;
    } cases[] = {
        {-1, 7000, 0, -1, 3000, 7000, 4000, 6000},
        {10, 20, 30, 40, 10, 20, 30, 40},
        {0, 0, 0, 0, 3000, 2000, 4000, 6000},
        {-1, -1, -1, 1, 3000, 2000, 4000, 1},
    };
    CPostProcess& p = *g_postProcess;
    for (const auto& c : cases) {
        p.curAckTimeout = p.curCallbackTimeout = 99;
        p.setTimeouts(c.trans, c.oper, c.endDay, c.eTopUp);
        EXPECT_EQ(p.curTrnsTimeout, c.curTrans);
        EXPECT_EQ(p.curOprTimeout, c.curOper);
        EXPECT_EQ(p.curEndDayTimeout, c.curEndDay);
        EXPECT_EQ(p.curETopUpTimeout, c.curETopUp);
        EXPECT_EQ(p.curAckTimeout, 1000);
        EXPECT_EQ(p.curCallbackTimeout, 5000);
    }
    // The next configuration replaces what a sign-on put in force.
    p.setTimeouts(11, 12, 13, 14);
    ASSERT_EQ(configure("[TIMEOUTS]\nOPRTIMEOUT = 9\n"), 0);
    EXPECT_EQ(p.curTrnsTimeout, 30000);
    EXPECT_EQ(p.curOprTimeout, 9000);
    EXPECT_EQ(p.curEndDayTimeout, 120000);
    EXPECT_EQ(p.curETopUpTimeout, 40000);
}

// Whatever the file holds, configuration ends with one of its three results.
TEST_F(ConfigTest, MalformedFilesNeverCrash) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919 + 13) % 256));
    const struct {
        const char* name;
        std::string text;
        int result;  // 1: any of the three
    } cases[] = {
        {"binary", binary, 1},
        {"unclosed section", "[TIMEOUTS\nACKTIMEOUT = 1\n", -10},
        {"line without equals", "[TIMEOUTS]\nACKTIMEOUT\n", -10},
        {"key without section", "ACKTIMEOUT = 1\n", 0},
        {"empty key", "[PARAM]\n= 3\n", 1},
        {"empty section name", "[]\nx = 1\n", 1},
        {"line too long", "[PARAM]\nTRCMODE = " + std::string(5000, '9') + "\n", -10},
        {"NUL inside", std::string("[PARAM]\nTRCMODE = 4\0zz\n", 23), 1},
        {"byte-order mark", "\xEF\xBB\xBF[PARAM]\nTRCMODE = 4\n", 1},
        {"CRLF lines", "[NETWORK]\r\nSupport = RS232\r\n[PARAM]\r\nTRCMODE = 4\r\n", 0},
        {"quoted value", "[NETWORK]\nSupport = \"RS232\"\n", 0},
        {"time-out overflow", "[TIMEOUTS]\nTRNSTIMEOUT = 3000000\nOPRTIMEOUT = -3000000\n", 0},
        {"number too big", "[TIMEOUTS]\nACKTIMEOUT = 99999999999999999999\n", 0},
        {"baud rate not a number", "[RS232]\nBAUDRATE = vite\n", 0},
        {"negative baud rate", "[RS232]\nBAUDRATE = -9600\n", 0},
        {"same key twice", "[PARAM]\nTRCMODE = 2\nTRCMODE = 4\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int result = configureQuietly(c.text);
        if (c.result == 1) {
            EXPECT_TRUE(result == 0 || result == -2 || result == -10) << result;
        } else {
            EXPECT_EQ(result, c.result);
        }
    }
}

}  // namespace
