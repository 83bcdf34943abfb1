// Trace files as they come back from shops: cut short, joined, with foreign lines, line ends
// changed, written by two tills at once. The reader reports what it cannot use and keeps the
// rest; it never fails on them.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/support/Workspace.h"
#include "tests/trace/TraceSession.h"
#include "tools/peer/TerminalPeer.h"
#include "tools/trace/HtmlWriter.h"
#include "tools/trace/JsonModel.h"
#include "tools/trace/ScenarioWriter.h"
#include "tools/trace/TextPrinter.h"
#include "tools/trace/TraceParser.h"
#include "veska_api.h"

using trace::Day;
using trace::Direction;
using trace::StepKind;

namespace {

// Every output of the tool, so that a damaged day is taken through all of them.
void renderAll(const Day& day) {
    // The writers take pointers to the operations to show; these point into day, which outlives
    // them here.
    std::vector<const trace::Operation*> all;
    for (const auto& op : day.operations) all.push_back(&op);
    std::ostringstream sink;
    trace::PrintDay(sink, day, all);
    trace::PrintJsonLines(sink, day, all);
    trace::WriteHtml(sink, day, all);
    // Damaged bytes may be invalid UTF-8, on which dump throws by default; the replace handler
    // puts a substitute character there instead.
    for (const auto* op : all)
        sink << trace::MakeScenario(*op, {true})
                    .json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One line per frame, such as "> IX FFFF00F", with "?" where the data is missing. Time stamps and
// other steps are left out, so two readings compare equal when their frames do, even if the
// entries around them differ.
std::string frames(const trace::Operation& op) {
    std::string out;
    for (const auto& s : op.steps)
        if (s.kind == StepKind::Frame)
            out += (s.frame.dir == Direction::ToTerminal ? "> " : "< ") + s.frame.type + " " +
                   s.frame.data.value_or("?") + "\n";
    return out;
}

// Looks in the warnings of the day and in those of its operations, so a test need not know where
// the reader put one.
bool anyWarning(const Day& day, const std::string& part) {
    for (const auto& w : day.warnings)
        if (w.find(part) != std::string::npos) return true;
    for (const auto& op : day.operations)
        for (const auto& w : op.warnings)
            if (w.find(part) != std::string::npos) return true;
    return false;
}

// The search goes on behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

// Removes the entry that holds text (its line break included).
std::string withoutEntry(const std::string& log, const std::string& text) {
    // An entry begins with the line break in front of it, so the cut runs from that break up to
    // the next one, which stays to open the following entry. Just the first line that holds text
    // goes; a log without it comes back unchanged.
    size_t at = log.find(text);
    if (at == std::string::npos) return log;
    size_t from = log.rfind("\r\n", at);
    size_t to = log.find("\r\n", at);
    return log.substr(0, from) + (to == std::string::npos ? "" : log.substr(to));
}

// Entries of a trace file: each from its line break to the next line that starts with a time
// stamp, raw pieces included.
std::vector<std::string> entriesOf(const std::string& log) {
    // For "\r\n18/12 ..." the first digit is at offset 2 and the slash at 4. Nothing else is
    // tested, which is enough to tell an entry from a raw piece in these traces.
    auto startsEntry = [&log](size_t lineBreak) {
        return lineBreak + 4 < log.size() &&
               std::isdigit(static_cast<unsigned char>(log[lineBreak + 2])) &&
               log[lineBreak + 4] == '/';
    };
    std::vector<std::string> out;
    // Passes over the lines in front of the first entry, the banner among them.
    size_t pos = log.find("\r\n");
    while (pos != std::string::npos && !startsEntry(pos)) pos = log.find("\r\n", pos + 2);
    // A line that does not start an entry is left in the piece before it, and the last entry runs
    // to the end of the text. Joined again, the pieces give the log from its first entry on,
    // unchanged.
    while (pos != std::string::npos) {
        size_t next = log.find("\r\n", pos + 2);
        while (next != std::string::npos && !startsEntry(next)) next = log.find("\r\n", next + 2);
        out.push_back(log.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        pos = next;
    }
    return out;
}

// The tests start from one undamaged day, made once and read by all of them; each damages a copy.
class DamagedTrace : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        good_ = new std::string(tracetest::RunStandardDay(255, false).trace);
    }
    static void TearDownTestSuite() { delete good_; }
    static std::string* good_;
};
std::string* DamagedTrace::good_ = nullptr;

TEST_F(DamagedTrace, FilesThatAreNoTraceAreRefusedWithAReason) {
    testing_support::Workspace ws;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (auto& c : noise) c = static_cast<char>(random());
    // The banner case keeps what stands before the first entry: a proper beginning without a
    // single entry is still refused.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"binary", noise, "not a trace file"},
        {"banner only", good_->substr(0, good_->find(entriesOf(*good_).front())),
         "not a trace file"},
        {"another text file", "[TIMEOUTS]\nACKTIMEOUT = 5\n", "not a trace file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFile("file.log", c.bytes);
        // Fresh for each case, so that a reason left by the previous file cannot satisfy the
        // check.
        Day day;
        std::string error;
        EXPECT_FALSE(trace::LoadTrace("file.log", day, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    Day day;
    std::string error;
    // A missing file and a directory must be told apart from a file with bad contents, each with
    // its own reason.
    EXPECT_FALSE(trace::LoadTrace("missing.log", day, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(trace::LoadTrace(".", day, error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

TEST_F(DamagedTrace, DamageIsReportedAndTheRestKept) {
    const std::string& good = *good_;
    const Day reference = trace::ParseTrace(good);
    ASSERT_EQ(reference.operations.size(), 4u);
    // The undamaged day must read without warnings, or the warnings expected below would prove
    // nothing about the damage.
    EXPECT_TRUE(reference.warnings.empty()) << reference.warnings.front();

    const std::string lastEnd = "-------------------- TransactStatus - Fin";
    // Points at the dashes of the last end line. The time stamp (18 characters) and " - " (3)
    // stand before them, so that line starts at lastEndAt - 21. Cutting at lastEndAt - 12 leaves 9
    // characters of it, such as "18/12 10:", which is the middle of the stamp.
    const size_t lastEndAt = good.find(lastEnd);
    // "Receive - Trame : " is 18 characters long, so a cut at firstBody + 30 leaves 12 characters
    // of the first frame body received.
    const size_t firstBody = good.find("Receive - Trame : ");
    struct Case {
        const char* name;
        std::string bytes;
        size_t operations;       // operations read
        size_t sameAsReference;  // leading operations whose frames must be unchanged
        const char* warning;     // "" when none is required
    };
    // A count of 0 unchanged operations means that their frames are not compared, not that they
    // must differ. For two days joined the result is 8 operations, of which the first 4 are
    // compared with the reference. The foreign entry goes in at lastEndAt - 21, between two whole
    // lines, so it damages none of its neighbours' text.
    const Case cases[] = {
        {"line feeds without carriage returns", replaceAll(good, "\r\n", "\n"), 4, 4, ""},
        {"cut in a time stamp", good.substr(0, lastEndAt - 12), 4, 3, "middle of an entry"},
        {"cut inside a received frame", good.substr(0, firstBody + 30), 1, 0, "no end line"},
        {"NUL blocks after a crash", good + std::string(512, '\0'), 4, 4, "NUL"},
        {"two days joined", good + good, 8, 4, "banner"},
        {"a foreign entry",
         good.substr(0, lastEndAt - 21) + "18/12 10:00:00.000 - Hello\r\n" +
             good.substr(lastEndAt - 21),
         4, 3, "unknown kind"},
        {"an entry without its start line", withoutEntry(good, "********** Payment - Debut"), 4, 0,
         "start of this operation"},
        {"an entry without its end line", withoutEntry(good, "-------------------- EchoTest - Fin"),
         4, 1, "no end line"},
        {"a start of the file cut away", good.substr(good.find("CProcess::Empil")), 4, 0,
         "does not start with an entry"},
        {"a bad length field", replaceAll(good, "IX0028FFFF00F", "IXab28FFFF00F"), 4, 1, ""},
        {"a length field past the end",
         replaceAll(good, "PreSend - DLEDLEDLEDLEDLEIX0028", "PreSend - DLEDLEDLEDLEDLEIX9999"), 4,
         0, ""},
        {"a time stamp out of range",
         replaceAll(good, "Receive - Header", "Receive - Header")
             .replace(good.find(" - CProcess::Empil") - 18, 18, "99/99 99:99:99.999"),
         4, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Day day = trace::ParseTrace(c.bytes);
        // Comes before the checks, so the writers meet the damaged day even where an expectation
        // then fails.
        renderAll(day);
        EXPECT_EQ(day.operations.size(), c.operations);
        // Bounded by both counts: when too few operations were read, the size check above reports
        // it and this loop does not run past the end.
        for (size_t i = 0; i < c.sameAsReference && i < day.operations.size(); ++i)
            EXPECT_EQ(frames(day.operations[i]), frames(reference.operations[i]))
                << "operation " << i + 1;
        // An empty text asks for no warning, but does not forbid one either.
        if (*c.warning) {
            EXPECT_TRUE(anyWarning(day, c.warning)) << "no warning with \"" << c.warning << "\"";
        }
    }
}

TEST_F(DamagedTrace, CutAnywhereOrMangledItStillReadsWhatIsThere) {
    const std::string& good = *good_;
    const Day reference = trace::ParseTrace(good);
    // Every cut: the operations that ended before it are read as they are in the whole file.
    for (size_t cut = 0; cut < good.size(); cut += 41) {
        Day day = trace::ParseTrace(good.substr(0, cut));
        renderAll(day);
        // A cut can take operations away but must never make new ones out of a torn entry.
        ASSERT_LE(day.operations.size(), reference.operations.size()) << "cut at " << cut;
        for (size_t i = 0; i < day.operations.size(); ++i) {
            // An operation without its end line was open at the cut and may lack frames. The
            // others can be compared by index, because a cut removes from the end of the day and
            // leaves the numbering in front alone.
            if (!day.operations[i].hasEnd) continue;
            ASSERT_EQ(frames(day.operations[i]), frames(reference.operations[i]))
                << "cut at " << cut;
        }
    }
    // Bytes changed, lost or doubled anywhere: nothing but warnings.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        // The three changes build on one another, so the position is drawn from the present size.
        // They remove at most 3 times 39 bytes, far less than the trace holds, so the size never
        // reaches 0.
        for (int k = 0; k < 3; ++k) {
            size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(random());
                    break;
                case 1:
                    // erase stops at the end of the string when fewer bytes are left than asked
                    // for.
                    bytes.erase(at, random() % 40);
                    break;
                default:
                    // substr makes a copy, so up to 59 bytes are put in front of themselves, which
                    // doubles them.
                    bytes.insert(at, bytes.substr(at, random() % 60));
                    break;
            }
        }
        // Nothing is compared here: the round passes when neither the reader nor a writer throws
        // or crashes.
        renderAll(trace::ParseTrace(bytes));
    }
}

// Two tills in one working directory, each with its own terminal, write into one file: runs of
// one till's entries between the other's, time stamps in order.
TEST(InterleavedTrace, EachTillsOperationsKeepTheirOwnFrames) {
    // The tills are run one after the other and their traces merged by hand, which gives the same
    // mixture for the same two traces.
    const std::string a = tracetest::RunStandardDay(255, false).trace;
    const std::string b = tracetest::RunOtherTill(255, false).trace;
    auto ea = entriesOf(a), eb = entriesOf(b);
    // The merged file has one banner, that of the first till.
    std::string merged = a.substr(0, a.find(ea.front()));
    std::mt19937 random(3);
    // In an entry the line break takes positions 0 and 1, the time stamp 2 to 19, and the rest
    // starts at 20.
    std::string stamp = ea.front().substr(2, 18);
    size_t i = 0, j = 0;
    // The other till starts once the first has opened its port and begun its payment.
    for (; i < 4; ++i) merged += ea[i];
    // The tills take turns with 1 to 4 entries. Once one has none left its inner loop does
    // nothing, and the other's remaining entries follow in their own order.
    while (i < ea.size() || j < eb.size()) {
        for (int n = 1 + random() % 4; n > 0 && i < ea.size(); --n, ++i) {
            // The first till's stamp is remembered and given to the entries of the second that
            // follow it, so that time never runs backwards in the file, whatever the second run's
            // own clock said.
            stamp = ea[i].substr(2, 18);
            merged += ea[i];
        }
        for (int n = 1 + random() % 4; n > 0 && j < eb.size(); --n, ++j)
            merged += "\r\n" + stamp + eb[j].substr(20);
    }
    Day alone[] = {trace::ParseTrace(a), trace::ParseTrace(b)};
    Day day = trace::ParseTrace(merged);
    renderAll(day);
    // No operation may be lost or split in two by the mixing.
    ASSERT_EQ(day.operations.size(), alone[0].operations.size() + alone[1].operations.size());
    for (const Day& one : alone) {
        for (const auto& op : one.operations) {
            SCOPED_TRACE(op.name);
            const trace::Operation* found = nullptr;
            // The operations are matched by name, so the two tills must not run one of the same
            // name: the last one found would be compared for both.
            for (const auto& m : day.operations)
                if (m.name == op.name) found = &m;
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(frames(*found), frames(op));
            ASSERT_TRUE(found->result.has_value());
            EXPECT_EQ(found->result->code, op.result->code);
        }
    }
}

// A raw piece that another process's entry came in front of still completes its frame.
TEST(InterleavedTrace, ARawPieceAfterAForeignEntryRejoinsItsFrame) {
    // The entry of the sent frame is empty after "Trame : ", and its bytes stand behind the text
    // of the ReceiveAppli entry, without a line break between. The answer comes as two entries,
    // Header and Trame, which must become one frame.
    const std::string log =
        "\r\n18/12 10:00:00.000 - ********** EchoTest - Debut **********"
        "\r\n18/12 10:00:00.001 - CRS232::Send - Trame : "
        "\r\n18/12 10:00:00.001 - CProcess::ReceiveAppli - Command failure : "
        "DLEDLEDLEDLEDLEIX0028FFFF00F"
        "\r\n18/12 10:00:00.002 - CRS232::Receive - Header : DLEDLEDLEDLEDLEIX0040"
        "\r\n18/12 10:00:00.002 - CRS232::Receive - Trame : FFFF00F000B00040000"
        "\r\n18/12 10:00:00.003 - VESKAAPI::FunctionTemplate - _sDC2 : <000800040000>"
        "\r\n18/12 10:00:00.003 - -------------------- EchoTest - Fin --------------------\r\n";
    Day day = trace::ParseTrace(log);
    ASSERT_EQ(day.operations.size(), 1u);
    // The sent frame holds neither the failure text nor its own header, and the answer is not
    // joined to it.
    EXPECT_EQ(frames(day.operations[0]), "> IX FFFF00F\n< IX FFFF00F000B00040000\n");
}

}  // namespace

namespace {

// Text, JSON lines and HTML in one string, so that a single search covers all three. Unlike
// renderAll, it leaves the scenario out.
std::string allOutput(const Day& day) {
    std::vector<const trace::Operation*> all;
    for (const auto& op : day.operations) all.push_back(&op);
    std::ostringstream out;
    trace::PrintDay(out, day, all);
    trace::PrintJsonLines(out, day, all);
    trace::WriteHtml(out, day, all);
    return out.str();
}

// Asks for one operation but also gets the line of the day, which is passed over by its kind.
// Without an operation line the result is a JSON null.
nlohmann::json jsonOf(const Day& day, const trace::Operation& op) {
    std::ostringstream out;
    trace::PrintJsonLines(out, day, {&op});
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["kind"] == "operation") return j;
    }
    return nullptr;
}

// Ends with the tens digit of the seconds, so entry takes a second from 0 to 9: entry(3, ...)
// starts with "18/12 10:00:03.000 - ".
const char* const kStart = "\r\n18/12 10:00:0";

std::string entry(int second, const std::string& text) {
    return kStart + std::to_string(second) + ".000 - " + text;
}

std::string startOf(const std::string& name) {
    return "********** " + name + " - Debut **********";
}

// Ends with a line break, although the next entry brings its own. An entry after an end line
// therefore has an empty line before it, which the reader has to pass over.
std::string endOf(const std::string& name) {
    return "-------------------- " + name + " - Fin --------------------\r\n";
}

// With "0000" this gives <000800040000>, the result line of a successful operation.
std::string resultOf(const std::string& code) {
    return "VESKAAPI::FunctionTemplate - _sDC2 : <00080004" + code + ">";
}

// A payment killed by Ctrl-C at trace mode 1 (no frames logged), then an echo test: the echo
// test's result is its own, and the payment's outcome is unknown.
TEST(CutShortOperation, IsOutcomeUnknownAndNeverTakesALaterResult) {
    // The payment is still open when the result line comes. The end line of the echo test right
    // after it decides whose result it is.
    const std::string log = entry(0, startOf("Payment")) + entry(1, startOf("EchoTest")) +
                            entry(2, resultOf("0000")) + entry(3, endOf("EchoTest"));
    Day day = trace::ParseTrace(log);
    ASSERT_EQ(day.operations.size(), 2u);
    const trace::Operation& payment = day.operations[0];
    const trace::Operation& echo = day.operations[1];
    EXPECT_FALSE(payment.OutcomeKnown());
    EXPECT_FALSE(payment.result.has_value());
    ASSERT_TRUE(echo.OutcomeKnown());
    EXPECT_EQ(echo.result->code, "0000");

    // The JSON keeps the result as null rather than leaving the key out, and complete tells such
    // an operation from one that ended.
    const auto j = jsonOf(day, payment);
    EXPECT_TRUE(j["result"].is_null());
    EXPECT_EQ(j["complete"], false);
    EXPECT_EQ(jsonOf(day, echo)["complete"], true);
    std::ostringstream text;
    trace::PrintOperation(text, payment);
    EXPECT_NE(text.str().find("result: outcome unknown (no end line)"), std::string::npos);
    std::ostringstream html;
    // The page is written for the payment alone, so a 0000 marked as good in it could have come
    // only from the echo test's result.
    trace::WriteHtml(html, day, {&payment});
    EXPECT_NE(html.str().find("<span class=\"bad\">outcome unknown</span>"), std::string::npos);
    EXPECT_EQ(html.str().find("<span class=\"ok\">0000</span>"), std::string::npos);
}

// The same from the library's own trace at every level: the payment's result and end lines are
// gone, every other operation keeps its own result.
TEST(CutShortOperation, InARealDayTheOthersKeepTheirResults) {
    for (int mode : {1, 255}) {
        SCOPED_TRACE(mode);
        const tracetest::DayRun run = tracetest::RunStandardDay(mode, false);
        const Day whole = trace::ParseTrace(run.trace);
        std::string cut = run.trace;
        // The first 40 characters are enough to find the line: 20 dashes, " Payment - Fin " and 5
        // more dashes.
        const size_t paymentEnd = cut.find(endOf("Payment").substr(0, 40));
        ASSERT_NE(paymentEnd, std::string::npos);
        // Searching backwards from the end line finds the result line nearest before it, the
        // payment's own.
        const size_t result = cut.rfind("FunctionTemplate - _sDC2 : <", paymentEnd);
        ASSERT_NE(result, std::string::npos);
        // The 30 characters are the 28 of the fixed text and 2 of the value, which other result
        // lines may share. withoutEntry removes the first match, and that is the payment's because
        // it is the first operation of the day. The result goes first, then the end line.
        cut = withoutEntry(withoutEntry(cut, cut.substr(result, 30)), "Payment - Fin");
        const Day day = trace::ParseTrace(cut);
        ASSERT_EQ(day.operations.size(), whole.operations.size());
        EXPECT_EQ(day.operations[0].name, "Payment");
        EXPECT_FALSE(day.operations[0].OutcomeKnown());
        // Starts behind the payment. Had its missing result been filled from a later line, the
        // codes from here on would be shifted or missing.
        for (size_t i = 1; i < day.operations.size(); ++i) {
            SCOPED_TRACE(day.operations[i].name);
            ASSERT_TRUE(day.operations[i].OutcomeKnown());
            EXPECT_EQ(day.operations[i].result->code, whole.operations[i].result->code);
        }
    }
}

// Two tills writing one file at trace mode 1: a result line is given by the end line that
// follows it, and where the file cannot tell, the reader says so.
TEST(InterleavedTrace, AResultGoesToTheOperationThatEndsWithIt) {
    // The echo test runs inside the payment: it starts later and ends first. The results therefore
    // come in the opposite order to the starts, and handing them out by start order would swap
    // 0000 and 1059.
    const std::string log = entry(0, startOf("Payment")) + entry(1, startOf("EchoTest")) +
                            entry(2, resultOf("0000")) + entry(3, endOf("EchoTest")) +
                            entry(4, resultOf("1059")) + entry(5, endOf("Payment"));
    Day day = trace::ParseTrace(log);
    ASSERT_EQ(day.operations.size(), 2u);
    ASSERT_TRUE(day.operations[0].OutcomeKnown());
    ASSERT_TRUE(day.operations[1].OutcomeKnown());
    EXPECT_EQ(day.operations[0].result->code, "1059");
    EXPECT_EQ(day.operations[1].result->code, "0000");
    // The end lines carry different names here, so nothing is left to guess and no such warning
    // may appear.
    EXPECT_FALSE(anyWarning(day, "cannot tell"));
}

TEST(InterleavedTrace, TwoOperationsOfOneNameAreSaidToBeAGuess) {
    // Two payments are open when the one end line comes, and its name fits both.
    const std::string log = entry(0, startOf("Payment")) + entry(1, startOf("Payment")) +
                            entry(2, resultOf("0000")) + entry(3, endOf("Payment"));
    Day day = trace::ParseTrace(log);
    ASSERT_EQ(day.operations.size(), 2u);
    EXPECT_TRUE(anyWarning(day, "the file cannot tell which one this end line closes"));
    // One result line, one operation with it.
    EXPECT_NE(day.operations[0].OutcomeKnown(), day.operations[1].OutcomeKnown());
}

TEST(InterleavedTrace, AResultNoEndLineClaimsIsGivenToNone) {
    // Both operations are open and no end line follows, so the result stays with neither, and the
    // warning names both candidates by number.
    const std::string log =
        entry(0, startOf("Payment")) + entry(1, startOf("EchoTest")) + entry(2, resultOf("0000"));
    Day day = trace::ParseTrace(log);
    for (const auto& op : day.operations) EXPECT_FALSE(op.OutcomeKnown()) << op.name;
    EXPECT_TRUE(anyWarning(day, "could belong to any of the operations #1, #2"));
}

// Values written escaped are read back; card numbers of a file written without masking (an
// older library) are masked in everything the reader shows.
TEST(ReadBackValues, EscapesAreDecodedAndCardNumbersMasked) {
    const std::string pan = "4970100000000006";
    // The first value is 12 characters long because its line break counts: 5 for "ligne", 2 for CR
    // and LF, 5 for "suite". The break is there to test the escapes, the card number behind it to
    // test the masking.
    const std::string display = "00200012ligne\r\nsuite" + std::string("00210016") + pan;
    testing_support::Workspace ws;
    peer::TerminalPeer term(false, false);
    // The terminal exists before the configuration is written, because the configuration needs its
    // path.
    ws.writeConfig(tracetest::Configuration(term.path(), 255, false));
    // The terminal's part in the dialogue: it takes the payment request, asks for the display and
    // then answers with success.
    term.receiveRequest("F003")
        .request({"F005", display})
        .respond("F003", peer::TerminalPeer::result("0000"));
    term.start();
    auto* api = VESKA_ECR_INTERFACE::newAPI(1);
    api->setDisplayFunction([](std::string*) { return 0; });
    std::string dc2, dc3;
    api->Payment("", &dc2, &dc3);
    ASSERT_EQ(term.finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);
    const std::string masked = ws.traceText();
    // The library has already masked the number in its own trace; the next line puts it back in
    // full to stand for a file written without masking.
    ASSERT_EQ(masked.find(pan), std::string::npos);
    const std::string clear = replaceAll(masked, "497010******0006", pan);

    // Both files must read alike: the masked one unchanged, the clear one masked by the reader.
    for (const std::string& log : {masked, clear}) {
        Day day = trace::ParseTrace(log);
        ASSERT_EQ(day.operations.size(), 1u);
        // The values of the callback steps as the reader gives them: a real CR and LF again, and
        // the number with its first six and last four digits.
        std::vector<std::string> shown;
        for (const auto& s : day.operations[0].steps)
            if (s.kind == StepKind::Callback) shown.push_back(s.dc);
        EXPECT_EQ(shown,
                  (std::vector<std::string>{"00200012ligne\r\nsuite00210016497010******0006"}));
        const std::string out = allOutput(day);
        EXPECT_EQ(out.find(pan), std::string::npos);
        // The masked form must be there as well; otherwise an output that dropped the value
        // altogether would pass the check above.
        EXPECT_NE(out.find("497010******0006"), std::string::npos);
    }
}

}  // namespace
