/*
 * Drives payments and other operations against a scripted terminal, then reads the journal back
 * with plain SQL and compares its rows with what the script and the host's callbacks exchanged.
 * Each test sets up a Workspace and the line's configuration first, because the journal's default
 * path is relative to the current directory and newAPI reads the configured line. The script is
 * complete before the terminal starts, and finish() returns "" when it was followed. An operation
 * is one row of the operation table, and what the terminal asked meanwhile, or an abort sent
 * meanwhile, is a numbered row of served that points to it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "api/Session.h"
#include "journal/CJournal.h"
#include "tests/journal/JournalFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska/Terminal.h"
#include "veska_api.h"
#include "veska_journal.h"

using journal_test::JournalFile;
using journal_test::kCard;
using journal_test::kDefaultPath;
using journal_test::kMaskedCard;
using peer::TerminalPeer;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

int onDisplay(std::string*) {
    return 0;
}
int onPrint(std::string*) {
    return 0;
}
// This answer comes back as the answer column of the F004 row. Display and print give none, so
// their rows are expected with an empty one.
int onInput(std::string, std::string* answer, std::string*) {
    *answer = "00220003abc";
    return 0;
}

// Fields are a four-digit tag, a four-digit length and the value: 0004, 0004, " 100", then 0014,
// 0016 and the sixteen digits. The masked number is also sixteen characters long, so a masked
// request still has correct lengths.
const std::string kRequest =
    "00040004 100"
    "00140016" +
    kCard;
// The card number is put in the request, in a print text and in the response, so that masking is
// tried on texts from both the host and the terminal.
const std::string kPrint = "00130016" + kCard;
const std::string kResponse = TerminalPeer::result("0000") + "00140016" + kCard;

// The terminal's side of a payment that asks for every kind of request.
void ServeEveryRequest(TerminalPeer& term) {
    // The order matters: these four requests become the served rows with seq 1 to 4.
    term.serve("F003",
               {{"F005", "00120005Carte"},
                {"F006", kPrint},
                {"F004", "00120004Code"},
                {"F016", "00180004Wait"}},
               kResponse);
}

// A payment through an object of its own with the host's callbacks.
void Pay(std::string* dc2, std::string* dc3) {
    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    // Callbacks are set before Payment because the terminal's requests arrive while that call is
    // running. F016 has no callback here and is still expected in the journal, as "intermediate"
    // with an empty answer.
    api->setDisplayFunction(onDisplay);
    api->setPrintFunction(onPrint);
    api->setECRInputFunction(onInput);
    api->Payment(kRequest, dc2, dc3);
    VESKA_ECR_INTERFACE::delAPI(api);
}

// One echo test that term answers; its script's failures ("" when none).
std::string EchoTestOnce(TerminalPeer& term) {
    // The caller must already have configured the line with term.path(), since newAPI opens the
    // line from the configuration.
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.start();
    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    std::string dc2, dc3;
    api->EchoTest("", &dc2, &dc3);
    VESKA_ECR_INTERFACE::delAPI(api);
    return term.finish();
}

// What a host or a terminal could notice of one run: the outputs, the frames the terminal
// received, and the trace with its variable parts replaced.
struct Outcome {
    std::string dc2, dc3;
    std::vector<std::string> frames;
    std::vector<std::string> trace;
};

// A payment during which the terminal asks for every kind of request, in a fresh directory.
Outcome PayWithEveryRequest(bool ack, const std::string& journalSection) {
    Workspace ws;
    TerminalPeer term(ack);
    // The line's setting and the peer's ack must agree, or the two sides would follow different
    // dialogues.
    ws.configureLine(term.path(), ack ? 1 : 0, 0, 255, journalSection);
    ServeEveryRequest(term);
    term.start();
    Outcome o;
    Pay(&o.dc2, &o.dc3);
    EXPECT_EQ(term.finish(), "");
    o.frames = term.received();
    // The pty's name and the wait's figures (milliseconds on a busy machine) are what may differ
    // between two runs.
    static const std::regex waitFigures("Elapsed time : [0-9]+  - Timeout [0-9]+");
    for (auto e : testing_support::TraceEntries(ws.traceText())) {
        // Replaces each occurrence of the path in the entry; the loop ends because the replacement
        // does not contain the path.
        for (size_t at; (at = e.find(term.path())) != std::string::npos;)
            e.replace(at, term.path().size(), "<pty>");
        // For instance "Elapsed time : 12  - Timeout 255" becomes "Elapsed time : <n>  - Timeout
        // <n>", the two blanks before the dash included.
        o.trace.push_back(std::regex_replace(e, waitFigures, "Elapsed time : <n>  - Timeout <n>"));
    }
    // Shows that the run without a journal really had none; otherwise the comparison could be
    // between two journalled runs. A section passed here must therefore turn the journal off or
    // put it elsewhere than the default path.
    EXPECT_EQ(access(kDefaultPath, F_OK) == 0, journalSection.empty());
    return o;
}

// The parameter says whether the line's dialogue uses acknowledgements.
class JournalRecord : public ::testing::TestWithParam<bool> {};

TEST_P(JournalRecord, APaymentIsRecordedWithTheRequestsItServed) {
    const bool ack = GetParam();
    Workspace ws;
    TerminalPeer term(ack);
    ws.configureLine(term.path(), ack ? 1 : 0);
    ServeEveryRequest(term);
    term.start();
    std::string dc2, dc3;
    Pay(&dc2, &dc3);
    ASSERT_EQ(term.finish(), "");
    // The host still gets the full card number: masking applies to what is stored, not to what
    // Payment returns.
    EXPECT_EQ(dc3, kResponse);

    JournalFile db(kDefaultPath);
    ASSERT_TRUE(db.ok());
    auto ops = db.query("SELECT * FROM operation");
    ASSERT_EQ(ops.size(), 1u);
    auto& op = ops[0];
    EXPECT_EQ(op["operation"], "Payment");
    EXPECT_EQ(op["function"], "F003");
    EXPECT_EQ(op["port"], term.path());
    // The operation ran in this process, so its pid is the test's own.
    EXPECT_EQ(op["pid"], std::to_string(getpid()));
    EXPECT_EQ(op["durable"], "1");
    EXPECT_EQ(op["request"],
              "00040004 100"
              "00140016" +
                  kMaskedCard);
    EXPECT_EQ(op["result"], "0000");
    EXPECT_EQ(op["source"], "terminal");
    EXPECT_EQ(op["response"], TerminalPeer::result("0000") + "00140016" + kMaskedCard);
    // JournalFile gives a null column as the text "NULL", which is not the same as an empty
    // string.
    EXPECT_EQ(op["resolved_utc"], "NULL");
    // Ten characters of date, the T, twelve of time with milliseconds, and the Z. The fixed width
    // is what lets the text comparison with ended_utc below follow the order of time.
    EXPECT_EQ(op["started_utc"].size(), 24u);  // 2026-12-18T13:45:01.123Z
    EXPECT_EQ(op["started_utc"].back(), 'Z');
    EXPECT_LE(op["started_utc"], op["ended_utc"]);
    EXPECT_NE(op["duration_ms"], "NULL");
    EXPECT_EQ(db.query("PRAGMA user_version")[0]["user_version"], "2");
    // In WAL mode recent changes may be only in the "-wal" file, which is why the byte search
    // below reads it as well.
    EXPECT_EQ(db.query("PRAGMA journal_mode")[0]["journal_mode"], "wal");

    auto served = db.query("SELECT seq, function, kind, request, answer FROM served ORDER BY seq");
    ASSERT_EQ(served.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {
        {"1", "F005", "display", "00120005Carte", ""},
        {"2", "F006", "print", "00130016" + kMaskedCard, ""},
        {"3", "F004", "input", "00120004Code", "00220003abc"},
        {"4", "F016", "intermediate", "00180004Wait", ""},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(served[i]["seq"], expected[i][0]);
        EXPECT_EQ(served[i]["function"], expected[i][1]);
        EXPECT_EQ(served[i]["kind"], expected[i][2]);
        EXPECT_EQ(served[i]["request"], expected[i][3]);
        EXPECT_EQ(served[i]["answer"], expected[i][4]);
    }

    // The masking invariant, over every column, then over the bytes of the files themselves.
    for (const std::string& value : db.everyValue())
        EXPECT_EQ(value.find(kCard), std::string::npos) << value;
    // SQL returns only live rows; the raw bytes also cover what SQLite may leave in freed space or
    // in the log.
    for (const char* suffix : {"", "-wal"}) {
        const std::string bytes = testing_support::ReadFile(std::string(kDefaultPath) + suffix);
        EXPECT_EQ(bytes.find(kCard), std::string::npos) << suffix;
    }
}

TEST_P(JournalRecord, TheOutputsTheLineAndTheTraceAreTheSameWithoutIt) {
    const bool ack = GetParam();
    // Each run has a directory of its own, so neither sees the journal or the trace of the other.
    const Outcome without = PayWithEveryRequest(ack, "[JOURNAL]\nEnabled = 0\n");
    const Outcome with = PayWithEveryRequest(ack, "");
    EXPECT_EQ(with.dc2, without.dc2);
    EXPECT_EQ(with.dc3, without.dc3);
    EXPECT_EQ(with.frames, without.frames);
    EXPECT_EQ(with.trace, without.trace);
}

// The display callback has no argument for context, so the object and the output go through
// globals. Both must be set before the payment starts.
API_Interface* g_aborting = nullptr;
std::string g_abortOut;
int abortOnDisplay(std::string*) {
    g_aborting->Abort("", &g_abortOut);
    return 0;
}

// An abort sent while the payment runs, from another thread as it waits (Abort, or the modern
// Terminal's cancel), or from inside its display callback: a row of the payment's entry, in the
// order it went on the line.
TEST_P(JournalRecord, AnAbortSentDuringThePaymentIsOneOfItsRows) {
    // Three origins of the abort, each with and without acknowledgements, make six runs. The
    // script differs only in how the payment is brought to the point where the abort is sent.
    const bool ack = GetParam();
    const std::string cancelled = TerminalPeer::result("1019");
    enum From { AnotherThread, Callback, Cancel };
    for (const From from : {AnotherThread, Callback, Cancel}) {
        SCOPED_TRACE(from == Callback ? "from the display callback"
                     : from == Cancel ? "cancel()"
                                      : "from another thread");
        Workspace ws;
        TerminalPeer term(ack);
        ws.configureLine(term.path(), ack ? 1 : 0);
        // Set by the script once the terminal has received the payment request, so that the abort
        // is not asked for too early.
        std::promise<void> waiting;
        term.receiveRequest("F003");
        if (from == Callback) {
            term.sendMessage("F005", "00120005Carte");
            if (ack) term.expect("AK", "F005");
        } else {
            term.call([&] { waiting.set_value(); });
        }
        // The abort is expected before the reply to F005: the callback sends it while that reply
        // is still owed. Hence F007 is row 1 and F005 row 2 in the callback case.
        term.expect("IX", "F007");
        if (ack) term.sendAck("F007");
        if (from == Callback) {
            term.expect("IX", "F005");
            if (ack) term.sendAck("F005");
        }
        term.respond("F003", cancelled);
        term.start();
        // A promise gives its future only once, a second get_future() throws. Each branch below
        // calls this at most once, and the promise is new on each pass.
        auto waitForTheRequest = [&] {
            EXPECT_EQ(waiting.get_future().wait_for(std::chrono::seconds(5)),
                      std::future_status::ready);
        };
        if (from == Cancel) {
            veska::Terminal terminal;
            ASSERT_TRUE(terminal.open(1));
            // The terminal may read the request before the till's write has returned; until
            // then a cancel would be held for it.
            std::promise<void> written;
            // A promise can also be set only once, so a second matching log line must not reach
            // set_value.
            bool wasWritten = false;
            veska::setLogSink([&](int, std::string_view text) {
                if (!wasWritten &&
                    text.find("communicateClient->SendAppli - resp : ") != std::string_view::npos) {
                    wasWritten = true;
                    written.set_value();
                }
            });
            auto sale = terminal.paymentAsync(veska::Container().add("0004", " 100"));
            waitForTheRequest();
            EXPECT_EQ(written.get_future().wait_for(std::chrono::seconds(5)),
                      std::future_status::ready);
            EXPECT_EQ(terminal.cancel(), veska::CancelOutcome::Sent);
            // get() blocks until the payment has ended, so the journal is read only after its end.
            EXPECT_EQ(sale.get().responseText(), cancelled);
            // The sink refers to locals of this block and must be removed before they go out of
            // scope.
            veska::setLogSink(nullptr);
        } else {
            API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
            g_aborting = api;
            // A value Abort must overwrite: finding "" afterwards shows that the output was really
            // written, not left alone.
            g_abortOut = "stale";
            // Set in both cases, but with AnotherThread the script sends no F005, so only the
            // Abort call below goes out.
            api->setDisplayFunction(abortOnDisplay);
            std::string dc2, dc3;
            std::thread payment([&] { api->Payment(kRequest, &dc2, &dc3); });
            if (from == AnotherThread) {
                waitForTheRequest();
                api->Abort("", &g_abortOut);
            }
            // Joined before the object is deleted and before dc3 is read, as the thread uses both.
            payment.join();
            VESKA_ECR_INTERFACE::delAPI(api);
            EXPECT_EQ(g_abortOut, "");
            EXPECT_EQ(dc3, cancelled);
        }
        EXPECT_EQ(term.finish(), "");

        JournalFile db(kDefaultPath);
        auto ops = db.query("SELECT id, operation, result, source FROM operation");
        ASSERT_EQ(ops.size(), 1u) << "the abort is no entry of its own";
        EXPECT_EQ(ops[0]["operation"], "Payment");
        EXPECT_EQ(ops[0]["result"], "1019");
        EXPECT_EQ(ops[0]["source"], "terminal");
        std::vector<std::vector<std::string>> expected = {{"1", "F007", "abort", "", ""}};
        if (from == Callback) expected.push_back({"2", "F005", "display", "00120005Carte", ""});
        auto served = db.query(
            "SELECT seq, function, kind, request, answer FROM served WHERE operation_id = " +
            ops[0]["id"] + " ORDER BY seq");
        ASSERT_EQ(served.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ((std::vector<std::string>{served[i]["seq"], served[i]["function"],
                                                served[i]["kind"], served[i]["request"],
                                                served[i]["answer"]}),
                      expected[i]);
    }
}

// Runs the TEST_P cases under two names, Plain for false and Acknowledged for true. The TEST cases
// take no parameter and run once.
INSTANTIATE_TEST_SUITE_P(BothDialogues, JournalRecord, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Acknowledged" : "Plain"; });

// An abort asked for while the payment's start row waits for another process's write: the call
// returns at once without writing ahead of the request, the abort follows the request once the
// row is in, and its row joins the payment's entry.
TEST(JournalRecord, AnAbortBeforeTheStartRowJoinsItsEntry) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    // The script fixes the order on the line: an abort arriving before F003 makes finish() report
    // a failure.
    term.expect("IX", "F003");
    term.expect("IX", "F007");
    term.respond("F003", TerminalPeer::result("1019"));
    term.start();
    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    // Opened after newAPI, which makes the file; JournalFile does not create it unless asked.
    JournalFile other(kDefaultPath);
    // Takes SQLite's write lock, so the journal cannot insert the payment's start row until the
    // COMMIT below. A second connection in this process blocks it as another process would.
    other.query("BEGIN IMMEDIATE");
    std::string dc2, dc3;
    std::thread payment([&] { api->Payment(kRequest, &dc2, &dc3); });
    journal::CJournal::Lane& lane =
        VESKA_ECR_INTERFACE::Session::Of(static_cast<VESKA_ECR_INTERFACE::VESKAAPI*>(api))->lane();
    // Waits until the lane shows an operation that has not ended, so that the abort falls within
    // the payment and not before it. At most 2000 waits of 1 ms, about two seconds, then the test
    // goes on regardless.
    for (int i = 0; i < 2000 && journal::CJournal::Get().Running(lane).ended; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string abortOut = "stale";
    api->Abort("", &abortOut);
    // Sampled after Abort has returned and before the lock is released: once COMMIT is done,
    // frames are expected on the line.
    const bool lineSilent = term.frames().empty();
    // Comes after Abort on the same thread, so an Abort that waited for the start row would be
    // waiting for a lock this thread still holds.
    other.query("COMMIT");
    payment.join();
    EXPECT_EQ(term.finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);
    EXPECT_TRUE(lineSilent) << "the abort went out ahead of the request";
    EXPECT_EQ(abortOut, "");
    // Tag 0008, length 0004, value 1019: the code the terminal gave.
    EXPECT_EQ(dc2, "000800041019");
    auto rows = other.query(
        "SELECT operation, served.function FROM operation JOIN served ON id = operation_id");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["operation"], "Payment");
    EXPECT_EQ(rows[0]["function"], "F007");
}

// Which operations are made durable, and where each result code came from.
TEST(JournalRecord, ResultSourceAndDurabilityOfEachKindOfEnding) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F00F", {}, TerminalPeer::result("0000"));  // EchoTest: the terminal's code
    term.expect("IX", "F003");                             // Payment: no answer, 106B
    term.serve("F008", {}, "00140003123");                 // Void: no result code, 1068
    term.expect("IX", "F007");                             // Abort: no answer awaited
    term.start();
    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    std::string dc2, dc3;
    // The calls follow the order of the script above, and the rows are read back by id in that
    // same order.
    api->EchoTest("", &dc2, &dc3);
    api->Payment("00040004 100", &dc2, &dc3);
    api->Void("", &dc2, &dc3);
    // No payment is running any more, so this abort has an entry of its own, the fourth, instead
    // of a row in served.
    api->Abort("", &dc2);
    EXPECT_EQ(term.finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);

    JournalFile db(kDefaultPath);
    auto ops = db.query(
        "SELECT operation, durable, result, source, response, outcome_unknown FROM"
        " operation ORDER BY id");
    ASSERT_EQ(ops.size(), 4u);
    // A money request on the line with no final answer (no result code in it) is in doubt.
    const std::vector<std::vector<std::string>> expected = {
        {"EchoTest", "0", "0000", "terminal", TerminalPeer::result("0000"), "0"},
        {"Payment", "1", "106B", "library", "", "1"},
        {"Void", "1", "1068", "library", "00140003123", "1"},
        {"Abort", "0", "", "library", "", "0"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ops[i]["operation"], expected[i][0]);
        EXPECT_EQ(ops[i]["durable"], expected[i][1]) << expected[i][0];
        EXPECT_EQ(ops[i]["result"], expected[i][2]) << expected[i][0];
        EXPECT_EQ(ops[i]["source"], expected[i][3]) << expected[i][0];
        EXPECT_EQ(ops[i]["response"], expected[i][4]) << expected[i][0];
        EXPECT_EQ(ops[i]["outcome_unknown"], expected[i][5]) << expected[i][0];
    }
    VESKA_ECR_INTERFACE::Journal journal;
    // Both calls returned and the process is alive, yet they are in doubt because outcome_unknown
    // is 1. The echo test and the abort are not listed.
    const auto doubt = journal.InDoubt();
    ASSERT_EQ(doubt.size(), 2u);
    EXPECT_EQ(doubt[0].operation, "Payment");
    EXPECT_EQ(doubt[1].operation, "Void");
    EXPECT_EQ(journal.Resolve(doubt[0].id, "declined, asked the terminal"),
              VESKA_ECR_INTERFACE::Journal::Resolved);
    EXPECT_EQ(journal.InDoubt().size(), 1u);
    // A late final answer settles the other.
    EXPECT_TRUE(
        journal::CJournal::Get().SettleFromLateAnswer(doubt[1].id, TerminalPeer::result("0000")));
    // The same answer a second time changes nothing: the entry is no longer in doubt, so the call
    // returns false.
    EXPECT_FALSE(
        journal::CJournal::Get().SettleFromLateAnswer(doubt[1].id, TerminalPeer::result("0000")));
    VESKA_ECR_INTERFACE::JournalEntry settled;
    ASSERT_TRUE(journal.Entry(doubt[1].id, &settled));
    EXPECT_EQ(settled.state, "resolved");
    EXPECT_EQ(settled.note, "late answer from the terminal: 0000");
    EXPECT_TRUE(journal.InDoubt().empty());
}

TEST(JournalRecord, TheConfigurationNamesTheFileOrTurnsItOff) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path(), 0, 0, 255, "[JOURNAL]\nPath = " + ws.dir() + "/books/till.db\n");
    EXPECT_EQ(EchoTestOnce(term), "");
    EXPECT_EQ(JournalFile(ws.dir() + "/books/till.db").query("SELECT id FROM operation").size(),
              1u);
    // With Path set, not even the default directory may appear.
    EXPECT_NE(access("Journal", F_OK), 0);

    // Built without a path, it finds the entry in the file the configuration names.
    VESKA_ECR_INTERFACE::Journal journal;
    EXPECT_TRUE(journal.Ok()) << journal.Error();
    EXPECT_EQ(journal.List().size(), 1u);
}

// The default path is of the current directory: a process that moves to another one keeps the
// journal of each apart.
TEST(JournalRecord, EachWorkingDirectoryHasItsOwn) {
    // Both passes run in one process, so a journal kept open from the first directory would put
    // the second echo test in the wrong file.
    for (int i = 0; i < 2; ++i) {
        Workspace ws;
        TerminalPeer term;
        ws.configureLine(term.path());
        EXPECT_EQ(EchoTestOnce(term), "");
        // Comparing the whole result also checks that there is exactly one row, with this pass's
        // terminal path as its port.
        EXPECT_EQ(JournalFile(kDefaultPath).query("SELECT port FROM operation"),
                  (std::vector<journal_test::Row>{{{"port", term.path()}}}))
            << "directory " << i;
    }
}

TEST(JournalRecord, OldEntriesGoAtStartUpButNotOnesInDoubt) {
    Workspace ws;
    TerminalPeer term;
    // KeepEntries = 0 protects no entry by its rank, so only age and doubt decide here.
    ws.configureLine(term.path(), 0, 0, 255, "[JOURNAL]\nKeepDays = 30\nKeepEntries = 0\n");
    // Another process makes the file: entries go when a process opens the journal. It is forked
    // before the terminal's thread starts, which might hold a lock the child would inherit.
    const pid_t maker = testing_support::ForkCall([] {
        VESKA_ECR_INTERFACE::delAPI(VESKA_ECR_INTERFACE::newAPI(1));
        return 0;
    });
    // The file must exist before JournalFile opens it below, so the child is waited for first.
    EXPECT_EQ(testing_support::WaitChild(maker, 20000), 0);
    term.start();
    {
        JournalFile db(kDefaultPath);
        const std::string insert =
            "INSERT INTO operation (started_utc, started_local, pid, process_start, boot_id, port,"
            " operation, function, durable, request, ended_utc) VALUES ";
        // Entry 1 has ended and is far older than 30 days: it goes.
        db.query(insert +
                 "('2020-01-01T10:00:00.000Z', '', 1, 1, 'old boot', 'COM1', 'Payment',"
                 " 'F003', 1, '', '2020-01-01T10:00:01.000Z')");
        // Entry 2 is as old but has no end, and its process belongs to an earlier boot: it is in
        // doubt and stays.
        db.query(insert +
                 "('2020-01-02T10:00:00.000Z', '', 1, 1, 'old boot', 'COM1', 'Payment',"
                 " 'F003', 1, '', NULL)");
        // Belongs to operation 1. That id is certain because the child recorded no operation, so
        // the first insert above got it.
        db.query(
            "INSERT INTO served VALUES (1, 1, '2020-01-01T10:00:00.500Z', 'F005', 'display',"
            " '', '')");
        // The journal's newest entry agrees with the clock: removing by age may go on.
        db.query(insert +
                 "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), '', 1, 1, 'old boot', 'COM1',"
                 " 'EchoTest', 'F00F', 0, '', strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))");
    }
    // The first time this process opens this file, which is when old entries are removed. The
    // connection used for the inserts is closed by then.
    VESKA_ECR_INTERFACE::delAPI(VESKA_ECR_INTERFACE::newAPI(1));
    EXPECT_EQ(term.finish(), "");
    JournalFile db(kDefaultPath);
    auto left = db.query("SELECT started_utc FROM operation ORDER BY id");
    // Three entries were inserted and one is gone; the one in doubt and today's are left.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]["started_utc"], "2020-01-02T10:00:00.000Z");
    // The only served row belonged to the removed entry and must go with it.
    EXPECT_EQ(db.query("SELECT * FROM served").size(), 0u);
}

}  // namespace
