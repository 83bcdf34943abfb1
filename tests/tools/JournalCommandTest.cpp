// veska-ecr journal and veska-trace --journal, as a support technician runs them on a till's
// working directory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/journal/JournalFile.h"
#include "tests/support/Workspace.h"
#include "tests/tools/ToolProcess.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using peer::TerminalPeer;
using testing_support::Workspace;
using tools_test::RunResult;
using tools_test::RunTool;

namespace {

// Runs the command line tools on a journal with two known entries and checks their exit codes,
// text, JSON and CSV. The fixture plays one payment through the library against a scripted
// terminal, which becomes entry 1, and then inserts a row straight into the database, which
// becomes entry 2. The fixture tests name entries by these two numbers, so the order of the two
// steps in SetUp matters. SetUp runs again for each test with its own Workspace, so resolving
// entry 2 in one test does not change what another one sees. Lines cuts the output so that entries
// can be counted.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A till's directory: one payment done today, with a receipt, and one payment of long ago left
// in doubt by a process of another boot.
class TillDirectory : public ::testing::Test {
  protected:
    // The line has to be configured with the peer's path before the API is created, and the peer's
    // script set before it starts. A failed ASSERT here keeps the test body from running, so no
    // test works on a half-built journal.
    void SetUp() override {
        ws_.configureLine(term_.path());
        // During the payment the terminal asks for one print (F006) whose item 0013 holds the 16
        // characters of the card number. Its final answer adds item 0014, length 0003, value 042,
        // which the tests look for later as the authorisation.
        term_.serve("F003", {{"F006", "00130016" + journal_test::kCard}},
                    TerminalPeer::result("0000") + "00140003042");
        term_.start();
        VESKA_ECR_INTERFACE::API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
        std::string dc2, dc3;
        // Item 0004, length 0004, value " 100": the leading space is part of the four characters.
        // The export shows this amount as 1.00.
        api->Payment("00040004 100", &dc2, &dc3);
        VESKA_ECR_INTERFACE::delAPI(api);
        ASSERT_EQ(term_.finish(), "");
        // The row is added only after the API object has been deleted and the peer has finished.
        // It gives no end and no result, which is why the entry is listed as in doubt with null in
        // both places.
        journal_test::JournalFile db(journal_test::kDefaultPath);
        db.query(
            "INSERT INTO operation (started_utc, started_local, pid, process_start, boot_id, port,"
            " operation, function, durable, request) VALUES ('2020-03-01T09:00:00.000Z',"
            " '2020-03-01 10:00:00.000 +0100', 4242, 1, 'another boot', 'COM1', 'Payment', 'F003',"
            " 1, '00040004 250')");
    }

    // The directory goes in front of the subcommand, so callers pass only what follows it. The
    // vector is taken by value because the insertion changes it.
    RunResult ecr(std::vector<std::string> args) {
        args.insert(args.begin(), {"--dir", ws_.dir()});
        return RunTool(VESKA_ECR, args);
    }

    Workspace ws_;
    TerminalPeer term_;
};

// The plain listing exits with 0 although one entry is in doubt; only the --in-doubt listing below
// turns that into an exit code of its own.
TEST_F(TillDirectory, ListsEachEntryAsOneJsonObjectALine) {
    RunResult r = ecr({"journal", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    auto done = nlohmann::json::parse(lines[0]);
    auto doubt = nlohmann::json::parse(lines[1]);
    // Both entries must carry the same keys. An unfinished one has "ended" and "result" present
    // with null, not left out, so a reader of the JSON can rely on them.
    for (const char* key :
         {"id", "operation", "function", "started", "ended", "result", "source", "state"}) {
        EXPECT_TRUE(done.contains(key)) << key;
        EXPECT_TRUE(doubt.contains(key)) << key;
    }
    EXPECT_EQ(done["id"], 1);
    EXPECT_EQ(done["operation"], "Payment");
    EXPECT_EQ(done["function"], "F003");
    EXPECT_EQ(done["result"], "0000");
    EXPECT_EQ(done["source"], "terminal");
    EXPECT_EQ(done["state"], "done");
    EXPECT_EQ(doubt["state"], "in-doubt");
    EXPECT_TRUE(doubt["ended"].is_null());
    EXPECT_TRUE(doubt["result"].is_null());

    // Filters.
    EXPECT_EQ(Lines(ecr({"journal", "--json", "--today"}).out).size(), 1u);
    // The two dates split the entries from both sides: entry 2 started on 2020-03-01, so --since
    // 2020-03-02 leaves only today's payment and --until 2020-03-02 leaves only the old one.
    EXPECT_EQ(Lines(ecr({"journal", "--json", "--since", "2020-03-02"}).out).size(), 1u);
    EXPECT_EQ(Lines(ecr({"journal", "--json", "--until", "2020-03-02"}).out).size(), 1u);
    EXPECT_EQ(Lines(ecr({"journal", "--json", "--operation", "echotest"}).out).size(), 0u);
    RunResult inDoubt = ecr({"journal", "--in-doubt"});
    // Status 3 tells a calling script that something is in doubt without reading the text. The
    // resolve test expects 0 from the same command once nothing is left.
    EXPECT_EQ(inDoubt.status, 3);
    EXPECT_EQ(Lines(inDoubt.out).size(), 1u) << inDoubt.out;
    EXPECT_NE(inDoubt.out.find("in-doubt"), std::string::npos);
}

TEST_F(TillDirectory, ShowsOneEntryInFull) {
    RunResult r = ecr({"journal", "show", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Entry 1: Payment (F003)"), std::string::npos) << r.out;
    // The print request is shown with its item header 00130016 as received, but with the card
    // number masked.
    EXPECT_NE(r.out.find("print (F006) \"00130016" + journal_test::kMaskedCard + "\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("000B \"0000\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0014 \"042\""), std::string::npos) << r.out;
    // Searches the whole output, not just the print line, so the full card number may not turn up
    // in any other part of the entry either.
    EXPECT_EQ(r.out.find(journal_test::kCard), std::string::npos);

    auto j = nlohmann::json::parse(ecr({"journal", "show", "1", "--json"}).out);
    ASSERT_EQ(j["served"].size(), 1u);
    EXPECT_EQ(j["served"][0]["kind"], "print");

    RunResult doubt = ecr({"journal", "show", "2"});
    EXPECT_NE(doubt.out.find("IN DOUBT"), std::string::npos) << doubt.out;
    // An unknown entry number is an error with status 1, not an empty success.
    EXPECT_EQ(ecr({"journal", "show", "99"}).status, 1);
}

// The steps build on each other: entry 2 must be resolved before the empty --in-doubt listing and
// before the exports, which expect its new state and its note.
TEST_F(TillDirectory, ResolvesAnEntryInDoubtOnceAndExportsTheDay) {
    RunResult r = ecr({"journal", "resolve", "2", "--note", "declined, TransactStatus 1056"});
    EXPECT_EQ(r.status, 0) << r.err;
    // An entry can be resolved once. The second attempt fails, and the export below still finds
    // the first note.
    EXPECT_EQ(ecr({"journal", "resolve", "2", "--note", "again"}).status, 1);
    RunResult done = ecr({"journal", "resolve", "1", "--note", "not in doubt"});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("not in doubt"), std::string::npos) << done.err;
    EXPECT_EQ(ecr({"journal", "--in-doubt"}).status, 0);

    RunResult csv = ecr({"journal", "export", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    auto rows = Lines(csv.out);
    // One header row and two entries. Rows follow the entry numbers, not the start times: the
    // entry of 2020 comes last.
    ASSERT_EQ(rows.size(), 3u) << csv.out;
    // rfind with position 0 matches only at the start of the string, so this is a prefix test.
    // Columns after "card" are left open here.
    EXPECT_EQ(rows[0].rfind("id,time_local,time_utc,terminal,device,operation,function,amount,"
                            "currency,result,result_text,source,authorisation,transaction,card,",
                            0),
              0u)
        << rows[0];
    EXPECT_EQ(rows[2].rfind("2,2020-03-01 10:00:00.000 +0100,", 0), 0u) << rows[2];
    EXPECT_NE(rows[2].find(",Payment,F003,2.50,978,"), std::string::npos) << rows[2];
    EXPECT_NE(rows[2].find(",resolved,"), std::string::npos) << rows[2];
    // The note contains a comma, so it has to be in quotes or it would split into two columns.
    EXPECT_NE(rows[2].find("\"declined, TransactStatus 1056\""), std::string::npos) << rows[2];
    // The payment: its amount as a number, the terminal's code and text, its authorisation.
    EXPECT_NE(rows[1].find(",Payment,F003,1.00,978,0000,"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find(",terminal,042,"), std::string::npos) << rows[1];

    RunResult json = ecr({"journal", "export", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 2u) << json.out;
    auto payment = nlohmann::json::parse(objects[0]);
    // The JSON export gives the amount as a number, 1.0 for the request's " 100", while "request"
    // keeps the item string exactly as it was passed to Payment.
    EXPECT_EQ(payment["amount"], 1.0);
    EXPECT_EQ(payment["currency"], 978);
    EXPECT_EQ(payment["result"], "0000");
    EXPECT_EQ(payment["authorisation"], "042");
    EXPECT_EQ(payment["state"], "done");
    EXPECT_EQ(payment["request"], "00040004 100");
}

TEST_F(TillDirectory, TheTraceLinksItsOperationToTheEntry) {
    RunResult r = RunTool(VESKA_TRACE_BIN, {ws_.tracePath(), "--journal"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = Lines(r.out);
    // Only the payment really ran over the line. Entry 2 exists in the database alone, so the
    // trace has one operation to link.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].rfind("1  Payment  ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("journal entry 1 (done, 0000)"), std::string::npos) << lines[0];
}

// Uses a bare Workspace instead of the fixture, since the fixture's payment would create the
// journal. The error must name the database file that was looked for.
TEST(JournalCommand, ADirectoryWithoutAJournalSaysSo) {
    Workspace ws;
    RunResult r = RunTool(VESKA_ECR, {"--dir", ws.dir(), "journal"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("veska.db"), std::string::npos) << r.err;
    RunResult trace = RunTool(VESKA_TRACE_BIN, {ws.dir() + "/Log/none.log", "--journal"});
    EXPECT_NE(trace.status, 0);
}

}  // namespace
