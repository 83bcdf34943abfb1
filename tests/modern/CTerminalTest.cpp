// The flat C terminal's cancel, its abort-sent function and its working directory, against a
// terminal on a pty.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api_c.h"

using peer::TerminalPeer;
using testing_support::Workspace;
using testing_support::WriteFile;

namespace {

// The user pointer given to both callbacks. It must outlive the calls that can fire them.
struct Host {
    VESKA_Terminal* terminal = nullptr;
    int outcome = -1;
    std::vector<int> aborts;
};

// Runs inside VESKA_terminalRun, from its display event, so the cancel reaches an operation that
// is still in progress.
void cancelOnDisplay(void* user, const char*, size_t) {
    auto* host = static_cast<Host*>(user);
    VESKA_terminalCancel(host->terminal, &host->outcome);
}

void abortSent(void* user, int operation) {
    static_cast<Host*>(user)->aborts.push_back(operation);
}

// Runs one operation and hands back its four-character code. The input goes with an explicit size,
// so zero bytes in it are kept, and the response outputs are declined with null.
std::string run(VESKA_Terminal* terminal, int operation, const std::string& input) {
    char code[5];
    int source = -1;
    EXPECT_EQ(VESKA_terminalRun(terminal, operation, input.data(), input.size(), code, &source,
                                nullptr, nullptr),
              VESKA_OK);
    return code;
}

TEST(CTerminalCancel, FromAnEventSendsTheAbortAndReportsIt) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    // The order of this script matters. The display event triggers the cancel, so the abort
    // request F007 leaves before the callback returns, and the reply to the display, F005, follows
    // it. The terminal then closes the payment with 1019, which becomes the result of the run.
    term.receiveRequest("F003");
    term.sendMessage("F005", "00200005Carte");
    term.expect("IX", "F007");
    term.expect("IX", "F005");
    term.respond("F003", TerminalPeer::result("1019"));
    term.start();

    Host host;
    int configured = 0;
    host.terminal = VESKA_terminalOpen(1, &configured);
    ASSERT_NE(host.terminal, nullptr);
    EXPECT_EQ(configured, 1);
    int idle = -1;
    // Cancelling with nothing running is not an error: the status is OK and the outcome says that
    // no abort was sent.
    EXPECT_EQ(VESKA_terminalCancel(host.terminal, &idle), VESKA_OK);
    EXPECT_EQ(idle, VESKA_CANCEL_NOT_RUNNING);
    EXPECT_EQ(VESKA_terminalSetAbortSent(host.terminal, abortSent, &host), VESKA_OK);
    // Setting the events afterwards leaves the abort-sent function in place.
    VESKA_TerminalEvents events{};
    events.display = cancelOnDisplay;
    EXPECT_EQ(VESKA_terminalSetEvents(host.terminal, &events, &host), VESKA_OK);
    EXPECT_EQ(run(host.terminal, VESKA_OP_PAYMENT, "000400011"), "1019");
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(host.outcome, VESKA_CANCEL_SENT);
    // One call for the one abort, carrying the operation that was cancelled.
    EXPECT_EQ(host.aborts, (std::vector<int>{VESKA_OP_PAYMENT}));
    VESKA_terminalClose(host.terminal);
    EXPECT_EQ(VESKA_terminalCancel(nullptr, nullptr), VESKA_E_ARGUMENT);
    EXPECT_EQ(VESKA_terminalSetAbortSent(nullptr, nullptr, nullptr), VESKA_E_ARGUMENT);
}

// Builds the text from pointer and size, because the response may hold a zero byte that would end
// a C string early.
void lateAnswer(void* user, int operation, const char* response, size_t size) {
    auto* told = static_cast<std::vector<std::string>*>(user);
    told->push_back(std::to_string(operation) + " " + std::string(response, size));
}

// A sale whose wait ran out, then its final during the next sale: told as that sale's late
// answer, with every byte of the response.
TEST(CTerminalLateAnswer, IsToldWithTheEarlierOperation) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    // The literal is split because a digit straight after \0 would join the octal escape and give
    // one byte instead of two. The size of 4 then keeps the zero byte in the string.
    const std::string late = TerminalPeer::result("0000") + "00040004" +
                             std::string(
                                 "11\0"
                                 "1",
                                 4);
    // The first request gets no answer. The second is answered first with the late final, which
    // repeats the first sale's 0004 value, then with its own, which carries 2222. Both finals have
    // function F003 and result 0000, so besides their order that item alone tells them apart.
    term.receiveRequest("F003")
        .receiveRequest("F003")
        .sendMessage("F003", late)
        .respond("F003", TerminalPeer::result("0000") + "000400042222");
    term.start();

    int configured = 0;
    VESKA_Terminal* terminal = VESKA_terminalOpen(1, &configured);
    ASSERT_NE(terminal, nullptr);
    std::vector<std::string> told;
    EXPECT_EQ(VESKA_terminalSetLateAnswer(terminal, lateAnswer, &told), VESKA_OK);
    // With no final from the terminal, the run ends with the library's timeout code.
    EXPECT_EQ(run(terminal, VESKA_OP_PAYMENT,
                  "00040004" + std::string("11\0"
                                           "1",
                                           4)),
              "106B");
    // The late final also says 0000, so the code alone would not show which final was taken; the
    // callback check below does.
    EXPECT_EQ(run(terminal, VESKA_OP_PAYMENT, "000400042222"), "0000");
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(told, (std::vector<std::string>{std::to_string(VESKA_OP_PAYMENT) + " " + late}));
    VESKA_terminalClose(terminal);
    EXPECT_EQ(VESKA_terminalSetLateAnswer(nullptr, nullptr, nullptr), VESKA_E_ARGUMENT);
}

TEST(CTerminalOpen, InAWorkingDirectory) {
    Workspace ws(true, false);
    TerminalPeer term;
    const std::string shop = ws.dir() + "/shop";
    // The working directory needs its own Config and Log folders, created before the terminal is
    // opened on it.
    ASSERT_EQ(mkdir(shop.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((shop + "/Config").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((shop + "/Log").c_str(), 0755), 0);
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.start();
    testing_support::IniOptions ini;
    ini.device = term.path();
    WriteFile(shop + "/Config/ECREFTApi.ini", testing_support::IniText(ini));
    int configured = -1;
    // A null directory stands for the current one. Starting from -1 shows that the flag is written
    // as 0 rather than left untouched.
    VESKA_Terminal* none = VESKA_terminalOpenIn(1, nullptr, &configured);
    EXPECT_EQ(configured, 0) << "the current directory has no configuration";
    VESKA_terminalClose(none);
    VESKA_Terminal* terminal = VESKA_terminalOpenIn(1, shop.c_str(), &configured);
    EXPECT_EQ(configured, 1);
    // The echo test reaches the peer, so the device really was read from the configuration under
    // the shop directory.
    EXPECT_EQ(run(terminal, VESKA_OP_ECHO_TEST, ""), "0000");
    VESKA_terminalClose(terminal);
    EXPECT_EQ(term.finish(), "");
}

}  // namespace
