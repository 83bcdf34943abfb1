/*
 * Drives veska::Terminal against a scripted peer and checks what the host is told, what goes out
 * on the line and where files land. Tests that use a peer share one order: configureLine() points
 * the workspace's configuration at the peer's path, the script is written before start(), and only
 * then is the terminal opened and operated. finish() must return an empty string, and it is called
 * before messages() reads the frames. The current directory, the environment and the log sink
 * belong to the whole process, so the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "tracing/CTracing.h"
#include "veska/Terminal.h"
#include "veska_journal.h"

using peer::TerminalPeer;
using testing_support::ReadFile;
using testing_support::Workspace;
using testing_support::WriteFile;
using veska::Container;
using veska::Result;
using veska::Source;
using veska::Terminal;

namespace {

// The data frames the cash register sent, as their messages.
std::vector<std::string> messages(const TerminalPeer& term) {
    std::vector<std::string> out;
    // In the acknowledged dialogue the till also sends AK frames. Leaving them out lets one
    // expected list serve both dialogues, with only the header differing: FF1 with
    // acknowledgements, FFF without.
    for (const auto& f : term.frames())
        if (f.type == "IX") out.push_back(f.data);
    return out;
}

// The parameter chooses the dialogue: true with acknowledgements, false without. The plain TEST
// cases below that use the same suite name do not derive from this class; they run as
// TerminalEvents, while the parameterised ones run as BothDialogues/TerminalEvents.
class TerminalEvents : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalEvents, ReachTheHostInOrderAndTheInputIsAnswered) {
    const bool ack = GetParam();
    Workspace ws;
    TerminalPeer term(ack);
    // The peer and the line configuration must agree on the dialogue, so both are set from the
    // same flag.
    ws.configureLine(term.path(), ack ? 1 : 0);
    // Containers are read as a four-character tag, a four-digit decimal length and the value:
    // 00200013Inserez carte is tag 0020 with 13 characters. The peer makes these four requests
    // between the payment request and its final response, and their order is the one expected in
    // seen.
    term.serve("F003",
               {{"F016", "00230012Connexion..."},
                {"F005", "00200013Inserez carte"},
                {"F004", "00220005Code?"},
                {"F006", "00210006TICKET"}},
               TerminalPeer::result("0000") + "00140006123456");
    term.start();

    Terminal terminal;
    std::vector<std::string> seen;
    terminal.events().display = [&](const Container& dc) {
        seen.push_back("display " + dc.value("0020"));
    };
    terminal.events().print = [&](const Container& dc) {
        seen.push_back("print " + dc.value("0021"));
    };
    terminal.events().intermediate = [&](const Container& dc) {
        seen.push_back("intermediate " + dc.value("0023"));
    };
    // What this event returns becomes the body of the till's reply to F004: tag 0030 with value 42
    // goes out as 0030, 0002, 42. The other three events return nothing, and their replies carry
    // the function code alone.
    terminal.events().input = [&](const Container& dc) {
        seen.push_back("input " + dc.value("0022"));
        return Container().add("0030", "42");
    };
    ASSERT_TRUE(terminal.open(1));
    Result r = terminal.payment(Container().add("0004", "1250"));
    EXPECT_EQ(term.finish(), "");

    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.code(), "0000");
    EXPECT_EQ(r.source(), Source::Terminal);
    EXPECT_EQ(r.response().value("0014"), "123456");
    EXPECT_EQ(seen, (std::vector<std::string>{"intermediate Connexion...", "display Inserez carte",
                                              "input Code?", "print TICKET"}));
    const std::string h = ack ? "FF1" : "FFF";
    EXPECT_EQ(messages(term),
              (std::vector<std::string>{h + "F003" + "000400041250", h + "F016", h + "F005",
                                        h + "F004" +
                                            "003000"
                                            "0242",
                                        h + "F006"}));
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, TerminalEvents, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Ack" : "Plain"; });

// One event throws a standard exception and the other an int, so catching std::exception alone
// would not pass. F004 is still answered, but with no container after the function code, since the
// input event gave no value to send.
TEST(TerminalEvents, ThatThrowAreSkippedAndTheTerminalIsAnsweredAllTheSame) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F003", {{"F005", "00200001X"}, {"F004", "00220001Y"}},
               TerminalPeer::result("0000"));
    term.start();
    Terminal terminal;
    terminal.events().display = [](const Container&) { throw std::runtime_error("screen gone"); };
    terminal.events().input = [](const Container&) -> Container { throw 7; };
    ASSERT_TRUE(terminal.open(1));
    EXPECT_TRUE(terminal.payment(Container().add("0004", "1")).ok());
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(messages(term), (std::vector<std::string>{"FFFF003000400011", "FFFF005", "FFFF004"}));
}

// One operation at a time on a terminal: a second operation, from another thread or from
// an event, is refused at once and sends nothing.
// The final response of a sale whose wait ran out, read during the next sale: told to the host
// as the earlier sale's late answer, never as the next sale's result.
TEST(TerminalEvents, ALateAnswerIsToldAsSuch) {
    Workspace ws;
    TerminalPeer term(false);
    ws.configureLine(term.path());
    const std::string late = TerminalPeer::result("0000") + "000400041111";
    const std::string own = TerminalPeer::result("0000") + "000400042222";
    // The first F003 is left unanswered, so the first payment has to run out its wait. Both
    // answers then follow the second request, the late one first. They carry the same function
    // code, so that code cannot tell them apart; the amounts 1111 and 2222 let the checks see
    // which is which.
    term.receiveRequest("F003")
        .receiveRequest("F003")
        .sendMessage("F003", late)
        .respond("F003", own);
    term.start();

    Terminal terminal;
    std::vector<std::string> told;
    terminal.events().lateAnswer = [&](veska::Operation op, const Container& dc) {
        told.push_back(std::string(veska::toString(op)) + " " + dc.value("0004"));
    };
    ASSERT_TRUE(terminal.open(1));
    // Nothing comes back for this sale, so the call returns only once the wait is over, with 106B.
    // It has to end this way before the second sale starts, or there would be no earlier sale for
    // the late answer to belong to.
    Result first = terminal.payment(Container().add("0004", "1111"));
    EXPECT_EQ(first.code(), "106B");
    Result second = terminal.payment(Container().add("0004", "2222"));
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(second.code(), "0000");
    EXPECT_EQ(second.response().raw(), own);
    EXPECT_EQ(told, std::vector<std::string>{"Payment 1111"});
}

TEST(TerminalBusy, AnOperationDuringAnotherGets106CAndSendsNothing) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F003", {{"F005", "00200001X"}}, TerminalPeer::result("0000"));
    term.start();
    Terminal terminal, other;
    ASSERT_TRUE(terminal.open(1));
    Result fromThread, fromEvent;
    terminal.events().display = [&](const Container&) {
        // The event waits here for the other thread, while the payment waits for the event. An
        // echo test that queued behind the payment instead of being refused at once would
        // therefore block both for good.
        fromThread = std::async(std::launch::async, [&] { return terminal.echoTest(); }).get();
        // The same call from inside the event, on the thread that is running the payment, must be
        // refused too rather than wait for itself.
        fromEvent = terminal.echoTest();
    };
    Result sale = terminal.payment(Container().add("0004", "1"));
    EXPECT_EQ(term.finish(), "");
    EXPECT_TRUE(sale.ok());
    for (const Result& r : {fromThread, fromEvent}) {
        EXPECT_EQ(r.code(), "106C");
        EXPECT_EQ(r.source(), Source::Busy);
        // The escapes are the UTF-8 bytes of an accented e, so the check does not depend on the
        // encoding of the source. A hex escape takes in all the hex digits that follow it; here
        // the next character is an r or the end of the string.
        EXPECT_EQ(r.frenchMessage(), "Op\xC3\xA9ration impossible : TPE occup\xC3\xA9");
    }
    EXPECT_EQ(messages(term), (std::vector<std::string>{"FFFF003000400011", "FFFF005"}));
}

TEST(TerminalOpen, ReportsAMissingConfigurationAndAClosedTerminalFails) {
    Workspace ws(true, false);
    Terminal terminal;
    EXPECT_FALSE(terminal.isOpen());
    Result closed = terminal.payment(Container().add("0004", "1"));
    EXPECT_EQ(closed.code(), "1068");
    EXPECT_EQ(closed.source(), Source::LineFailure);
    // A false return does not mean the terminal is closed: isOpen() becomes true all the same, and
    // a payment then fails with 1068, the code a closed terminal gives as well. It takes close()
    // to make isOpen() false again.
    EXPECT_FALSE(terminal.open(1));
    EXPECT_TRUE(terminal.isOpen());
    EXPECT_EQ(terminal.payment(Container().add("0004", "1")).code(), "1068");
    terminal.close();
    EXPECT_FALSE(terminal.isOpen());
}

// True for a directory as well as a file, and false whenever stat() fails, whatever the reason.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Gives an empty string when getcwd() fails, which includes a path too long for the buffer.
std::string currentDirectory() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

// A shop directory beside the current one: its configuration leads to its own terminal, its
// trace and journal stay there, and the current directory is left as it was. Opening without
// a directory goes back to the current one.
TEST(TerminalOpen, InAWorkingDirectoryReadsAndWritesThereOnly) {
    Workspace ws;
    TerminalPeer here, there;
    const std::string shop = ws.dir() + "/shop";
    ASSERT_EQ(mkdir(shop.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((shop + "/Config").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((shop + "/Log").c_str(), 0755), 0);
    ws.configureLine(there.path());
    // The copy must be made between the two configureLine() calls. Each call sets the workspace's
    // own configuration, so copying after the second would lead the shop to the same peer as the
    // current directory.
    WriteFile(shop + "/Config/ECREFTApi.ini", ReadFile(ws.dir() + "/Config/ECREFTApi.ini"));
    ws.configureLine(here.path());
    there.serve("F003", {}, TerminalPeer::result("0000"));
    here.serve("F00F", {}, TerminalPeer::result("0000"));
    there.start();
    here.start();
    // Starts the current directory without a trace, so that an empty one after the payment shows
    // that nothing was written there.
    ws.removeTrace();
    const std::string cwd = currentDirectory();

    Terminal terminal;
    ASSERT_TRUE(terminal.open(1, "shop"));
    EXPECT_EQ(currentDirectory(), cwd);
    // A relative directory is taken from where the host was when it opened the terminal.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_TRUE(terminal.payment(Container().add("0004", "1")).ok());
    // Needed before the second open(), which names no directory and so takes the current one.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(there.finish(), "");
    const std::string shopTrace = ReadFile(shop + "/Log/" + CTracing::GetDate() + ".log");
    EXPECT_NE(shopTrace.find("********** Payment - Debut **********"), std::string::npos);
    // This holds only until the terminal is reopened below; from then on the current directory's
    // trace receives the echo test.
    EXPECT_EQ(ws.traceText(), "");
    EXPECT_TRUE(exists(shop + "/Journal/veska.db"));
    EXPECT_FALSE(exists(ws.dir() + "/Journal"));

    ASSERT_TRUE(terminal.open(1));
    EXPECT_TRUE(terminal.echoTest().ok());
    EXPECT_EQ(here.finish(), "");
    EXPECT_NE(ws.traceText().find("********** EchoTest - Debut **********"), std::string::npos);
    EXPECT_EQ(ReadFile(shop + "/Log/" + CTracing::GetDate() + ".log").find("EchoTest"),
              std::string::npos);
    EXPECT_EQ(messages(there), (std::vector<std::string>{"FFFF003000400011"}));
    EXPECT_EQ(messages(here), (std::vector<std::string>{"FFFF00F"}));
}

// A service keeps its configuration, its trace and its journal in folders of their own, named
// in the call or in the environment; the journal's reader made afterwards finds the same file.
TEST(TerminalOpen, WithFoldersOfTheirOwnReadsAndWritesInEach) {
    for (const bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment ? "from the environment" : "named in the call");
        Workspace ws;
        // The second peer is never started. It only lends its path to the configuration that must
        // not be used, so a payment that went there would get no answer and the test would fail.
        TerminalPeer term, elsewhere;
        ws.configureLine(term.path());
        const std::string etc = ws.dir() + "/etc", log = ws.dir() + "/log", lib = ws.dir() + "/lib";
        for (const std::string& d : {etc, log, lib}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        // Copied while the workspace's configuration still leads to the peer that answers; the
        // next configureLine() call turns that one to the other line.
        WriteFile(etc + "/ECREFTApi.ini", ReadFile(ws.dir() + "/Config/ECREFTApi.ini"));
        // The working directory's own configuration leads to another line.
        ws.configureLine(elsewhere.path());
        ws.removeTrace();
        term.serve("F003", {}, TerminalPeer::result("0000"));
        term.start();

        veska::Directories folders;
        if (fromEnvironment) {
            // This folder is relative and the other two are absolute. fromEnvironment() hands the
            // value back as written, as the check on folders.config below shows, so it is not yet
            // resolved at that point.
            setenv("VESKA_CONFIG_DIR", "etc", 1);
            setenv("VESKA_LOG_DIR", log.c_str(), 1);
            setenv("VESKA_JOURNAL_DIR", lib.c_str(), 1);
            folders = veska::Directories::fromEnvironment();
            // The variables are removed before open(), so the folders must come from the values
            // already read into the structure. It also keeps them from reaching the next tests in
            // the process.
            unsetenv("VESKA_CONFIG_DIR");
            unsetenv("VESKA_LOG_DIR");
            unsetenv("VESKA_JOURNAL_DIR");
            EXPECT_EQ(folders.config, "etc");
            EXPECT_EQ(folders.working, "");
        } else {
            folders.config = etc;
            folders.log = "log";  // relative: from the current directory now
            folders.journal = lib;
        }
        Terminal terminal;
        ASSERT_TRUE(terminal.open(1, folders));
        EXPECT_TRUE(terminal.payment(Container().add("0004", "1")).ok());
        EXPECT_EQ(term.finish(), "");
        EXPECT_NE(ReadFile(log + "/" + CTracing::GetDate() + ".log").find("Payment - Debut"),
                  std::string::npos);
        EXPECT_EQ(ws.traceText(), "");
        EXPECT_TRUE(exists(lib + "/veska.db"));
        EXPECT_FALSE(exists(ws.dir() + "/Journal"));
        // No path is given: a journal made now follows the folders of the last open(). The one
        // made after the terminal is reopened below gives the working directory's path instead.
        VESKA_ECR_INTERFACE::Journal journal;
        EXPECT_EQ(journal.Path(), lib + "/veska.db");
        // The size is asserted first because the next line reads element 0, which must exist. One
        // entry is expected, for the single payment of this pass.
        ASSERT_EQ(journal.List().size(), 1u);
        EXPECT_EQ(journal.List()[0].operation, "Payment");
        // Back to the working directory's rule.
        ASSERT_TRUE(terminal.open(1, ws.dir()));
        EXPECT_EQ(VESKA_ECR_INTERFACE::Journal().Path(), ws.dir() + "/Journal/veska.db");
    }
}

TEST(TerminalOperations, SignOffAndAbortGiveTheirOwnResults) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F00A", {}, TerminalPeer::result("105D"));
    // The script gives no answer to F007. abort() is complete once its message is sent, hence a
    // result that is ok() with source AbortSent, while the sign-off's 105D comes from the terminal
    // and is not ok().
    term.expect("IX", "F007");
    term.start();
    Terminal terminal;
    ASSERT_TRUE(terminal.open(1));
    Result off = terminal.signOff();
    EXPECT_EQ(off.code(), "105D");
    EXPECT_EQ(off.source(), Source::Terminal);
    EXPECT_FALSE(off.ok());
    Result abort = terminal.abort();
    EXPECT_EQ(abort.source(), Source::AbortSent);
    EXPECT_TRUE(abort.ok());
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(messages(term), (std::vector<std::string>{"FFFF00A", "FFFF007"}));
}

TEST(LogSink, ReceivesEachEntryWithItsLevel) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.start();
    std::vector<std::pair<int, std::string>> entries;
    // The text arrives as a view, so it is copied into a string to be compared later. The sink
    // refers to the local vector and is set for the whole process, so it has to be removed before
    // this test returns.
    veska::setLogSink([&](int level, std::string_view text) { entries.emplace_back(level, text); });
    Terminal terminal;
    ASSERT_TRUE(terminal.open(1));
    EXPECT_TRUE(terminal.echoTest().ok());
    veska::setLogSink(nullptr);
    EXPECT_EQ(term.finish(), "");
    const size_t count = entries.size();
    terminal.close();
    EXPECT_EQ(entries.size(), count) << "a removed sink receives nothing";
    auto has = [&](int level, const std::string& text) {
        for (const auto& e : entries)
            if (e.first == level && e.second == text) return true;
        return false;
    };
    EXPECT_TRUE(has(255, "********** EchoTest - Debut **********"));
    // As the file has it, with its own line ends.
    bool endLine = false;
    // Only the start of the entry is compared, because this one carries line ends that has(),
    // which wants the whole text equal, would not match. rfind() with position 0 can match nowhere
    // but at the beginning.
    for (const auto& e : entries)
        endLine |= e.first == 255 && e.second.rfind("-------------------- EchoTest - Fin", 0) == 0;
    EXPECT_TRUE(endLine);
    EXPECT_TRUE(has(255, "VESKAAPI::FunctionTemplate - _sDC2 : <000800040000>"));
    // The file has the same entries.
    EXPECT_NE(ws.traceText().find("********** EchoTest - Debut **********"), std::string::npos);
}

}  // namespace

namespace {

// The events and the completion of an operation run asynchronously share one thread, which is
// not the caller's.
TEST(TerminalAsync, CompletesOnTheOperationsThread) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F003", {{"F005", "00200001X"}}, TerminalPeer::result("0000"));
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.start();
    Terminal terminal;
    ASSERT_TRUE(terminal.open(1));
    std::thread::id eventThread, doneThread;
    terminal.events().display = [&](const Container&) { eventThread = std::this_thread::get_id(); };
    std::promise<Result> finished;
    terminal.paymentAsync(Container().add("0004", "1"), [&](Result r) {
        // Both thread ids are written before set_value(), and the caller reads them after get()
        // has returned, so the promise orders the accesses and no lock is needed.
        doneThread = std::this_thread::get_id();
        finished.set_value(std::move(r));
    });
    Result sale = finished.get_future().get();
    EXPECT_TRUE(sale.ok());
    EXPECT_EQ(doneThread, eventThread);
    EXPECT_NE(doneThread, std::this_thread::get_id());

    // This may start while the payment's completion is still returning. The test relies on the
    // payment being over by the time its completion runs; otherwise the echo test would be refused
    // as busy.
    std::future<Result> echo = terminal.runAsync(veska::Operation::EchoTest);
    EXPECT_TRUE(echo.get().ok());
    EXPECT_EQ(term.finish(), "");
}

}  // namespace
