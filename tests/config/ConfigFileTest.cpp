// Reading Config/ECREFTApi.ini: defaults, a file that cannot be read, the connection mode.
#include <sys/stat.h>
#include <termios.h>

#include <string>

#include "tests/config/ConfigFixture.h"
#include "tracing/CTracing.h"

using config_test::ConfigTest;
using config_test::kNoDevice;

namespace {

// The first is expected on stderr, the second on stdout. Both are compared whole, newlines
// included, so a message printed twice fails.
const char kOpenFailure[] = "Ouverture de fichier \"Config/ECREFTApi.ini\" impossible.\n";
const char kLogFailure[] = "\nLog file opening error.";

// The arguments are milliseconds, while the file holds seconds: ACKTIMEOUT = 7 is expected here as
// 7000.
void expectTimeouts(int ack, int opr, int trns, int endDay, int callback, int eTopUp) {
    const CPostProcess& p = *g_postProcess;
    EXPECT_EQ(p.ackTimeout, ack);
    EXPECT_EQ(p.oprTimeout, opr);
    EXPECT_EQ(p.trnsTimeout, trns);
    EXPECT_EQ(p.endDayTimeout, endDay);
    EXPECT_EQ(p.callbackTimeout, callback);
    EXPECT_EQ(p.eTopUpTimeout, eTopUp);
    // Configuration puts the configured values in force.
    EXPECT_EQ(p.curAckTimeout, ack);
    EXPECT_EQ(p.curOprTimeout, opr);
    EXPECT_EQ(p.curTrnsTimeout, trns);
    EXPECT_EQ(p.curEndDayTimeout, endDay);
    EXPECT_EQ(p.curCallbackTimeout, callback);
    EXPECT_EQ(p.curETopUpTimeout, eTopUp);
}

TEST_F(ConfigTest, AnEmptyFileGivesEveryDefault) {
    // The default port number opens no device, yet the result is 0 and a port object exists. The
    // result tells about the configuration, not about the line.
    EXPECT_EQ(configure(""), 0);
    expectTimeouts(5000, 20000, 30000, 120000, 5000, 40000);
    EXPECT_EQ(g_postProcess->connectionMode, 1);
    EXPECT_EQ(g_postProcess->baudRate, 19200);
    EXPECT_EQ(g_tracer->GetTraceMode(), 1);
    ASSERT_NE(port(), nullptr);
    EXPECT_EQ(port()->ackFlag, 0);
    EXPECT_EQ(port()->crcFlag, 0);
    EXPECT_EQ(port()->cbckFlag, 0);
}

// Port number 1 without a devicePort1 key is COM1, at 19200 bit/s 8N1.
TEST_F(ConfigTest, PortOneDefaultsToCom1At19200) {
    ASSERT_TRUE(pty.ok());
    EXPECT_EQ(configure(com1(), 1), 0);
    ASSERT_NE(port(), nullptr);
    EXPECT_EQ(port()->GetStatus(), 3);
    EXPECT_EQ(port()->PortName(), pty.slavePath());
    EXPECT_EQ(port()->ModeString(), "baud=19200 data=8 parity=n stop=1");
    struct termios t {};
    // On Linux both ends of a pty share their settings, so the master shows the speed really
    // applied to the device, not just the text kept for ModeString().
    ASSERT_EQ(tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
}

// The loader's message, said once in our words, then ours; nothing is set and no port made.
TEST(ConfigFile, UnreadableFileReportsAndChangesNothing) {
    const struct {
        const char* name;
        bool configDir;
        mode_t node;  // 0: nothing at the file's path
    } cases[] = {
        {"no Config folder", false, 0},
        {"no file", true, 0},
        {"a folder in its place", true, S_IFDIR},
        {"a fifo in its place", true, S_IFIFO},  // must not hang
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a working directory of its own, so this is a plain TEST without the
        // fixture and its single Workspace.
        testing_support::Workspace ws(true, c.configDir);
        const std::string path = ws.dir() + "/Config/ECREFTApi.ini";
        if (c.node == S_IFDIR) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        if (c.node == S_IFIFO) {
            // Opening a fifo for reading normally blocks until a writer comes, and none does here.
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        // 777 is no default. One field is a configured value and the other a value in force, so
        // resetting either one shows.
        g_postProcess->ackTimeout = g_postProcess->curTrnsTimeout = 777;
        CTracing* tracer = g_tracer;
        CRS232* earlier = g_postProcess->Port();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(g_postProcess->configureECRAPI(1), -10);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), kOpenFailure);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kLogFailure);
        EXPECT_EQ(g_postProcess->ackTimeout, 777);
        EXPECT_EQ(g_postProcess->curTrnsTimeout, 777);
        EXPECT_EQ(g_postProcess->Port(), earlier);
        EXPECT_EQ(g_tracer, tracer);
    }
}

// Only "RS232" and "TCP" exactly are connections; the time-outs read before the check stay set.
TEST_F(ConfigTest, AnyOtherSupportIsAnInvalidMode) {
    // Near misses of the valid names. The long ones that begin with RS232 would pass if only a
    // prefix were compared, or if the value were cut to fit a buffer.
    const std::string invalid[] = {
        "rs232",
        "Rs232",
        "RS-232",
        "tcp",
        "Tcp",
        "RS2320",
        "RS232RS232RS232RS232" /* 20 */,
        std::string(300, 'R'),
        "RS232" + std::string(40, 'x'),
    };
    for (const auto& support : invalid) {
        SCOPED_TRACE(support);
        ws.removeTrace();
        CRS232* earlier = port();
        // A default configuration sets 1, so a 0 that survives shows that the refused mode was not
        // stored.
        g_postProcess->connectionMode = 0;
        EXPECT_EQ(configureQuietly("[TIMEOUTS]\nACKTIMEOUT = 7\nOPRTIMEOUT = 8\n"
                                   "[NETWORK]\nSupport = " +
                                   support + "\n" + com1()),
                  -2);
        EXPECT_EQ(entries(), std::vector<std::string>{"Mode de connexion invalide"});
        expectTimeouts(7000, 8000, 30000, 120000, 5000, 40000);
        EXPECT_EQ(g_postProcess->connectionMode, 0);
        EXPECT_EQ(port(), earlier);  // no port is made
        EXPECT_EQ(out, "");
    }
}

TEST_F(ConfigTest, TheInvalidModeLineNamesTheConfigurationStep) {
    // Set on the tracer already in place, because a refused mode makes no port and so brings no
    // new tracer.
    g_tracer->SetTraceMode(4);  // prefixes on; only level 255 passes
    EXPECT_EQ(configure("[NETWORK]\nSupport = rs232\n"), -2);
    EXPECT_EQ(entries(),
              std::vector<std::string>{"CProcess::configureECRAPI()Mode de connexion invalide"});
}

// Port 1 reads DEVICEPORT1, whose value COM2 is then looked up as a key and finds com2, which
// gives the path. The path is a value, so it must keep its case or the device would not open.
TEST_F(ConfigTest, SectionsAndKeysIgnoreCaseValuesKeepIt) {
    ASSERT_TRUE(pty.ok());
    EXPECT_EQ(configure("[timeouts]\nAckTimeOut = 3\n[network]\nSUPPORT = RS232\n"
                        "[Rs232]\nbaudrate = 9600\nDEVICEPORT1 = COM2\n"
                        "[comports]\ncom2 = " +
                            pty.slavePath() + "\n",
                        1),
              0);
    EXPECT_EQ(g_postProcess->ackTimeout, 3000);
    EXPECT_EQ(g_postProcess->baudRate, 9600);
    ASSERT_NE(port(), nullptr);
    EXPECT_EQ(port()->PortName(), pty.slavePath());
    EXPECT_EQ(port()->GetStatus(), 3);
}

}  // namespace

namespace {

// A configuration saved by a Windows editor: a byte-order mark, then CRLF lines. It is read
// as written and opens the line; a syntax error further down still names its own file and line.
TEST_F(ConfigTest, AFileFromAWindowsEditorIsRead) {
    ASSERT_TRUE(pty.ok());
    // The mark stands right before the first section header. Taken as text it would hide
    // [COMPORTS], and COM1 would not lead to the pty. A carriage return left on the path would
    // also keep it from opening.
    const std::string text = "\xEF\xBB\xBF[COMPORTS]\r\nCOM1 = " + pty.slavePath() +
                             "\r\n[PARAM]\r\nTRCMODE = 4\r\n[RS232]\r\nBAUDRATE = 9600\r\n";
    EXPECT_EQ(configureQuietly(text, 1), 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_NE(port(), nullptr);
    EXPECT_EQ(port()->GetStatus(), 3);
    EXPECT_EQ(port()->PortName(), pty.slavePath());
    EXPECT_EQ(port()->ModeString(), "baud=9600 data=8 parity=n stop=1");
    EXPECT_EQ(g_tracer->GetTraceMode(), 4);

    EXPECT_EQ(configureQuietly("\xEF\xBB\xBF[PARAM]\r\nTRCMODE = 4\r\nnot ini\r\n", 1), -10);
    // The broken line is the third, after the header and the key, so neither the mark nor the CRLF
    // endings may shift the count.
    EXPECT_NE(err.find("syntax error in Config/ECREFTApi.ini (3)"), std::string::npos) << err;
}

}  // namespace
