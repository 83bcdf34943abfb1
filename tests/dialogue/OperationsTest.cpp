// Every operation of the API object: the function it runs, the wait it uses, its outputs and its
// trace lines; the host callbacks; a line that is down; inputs too long for a frame; and the
// next operation after a failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "message/CPostProcess.h"
#include "tests/dialogue/HostCallbacks.h"
#include "tests/dialogue/Rig.h"

using dialogue::host;
using dialogue::LineKind;
using dialogue::Rig;
using peer::TerminalPeer;
using VESKA_ECR_INTERFACE::API_Interface;
using VESKA_ECR_INTERFACE::VESKAAPI;

namespace {

// Chosen when &T::EligibilityCheck is ill-formed: substitution then fails in the specialization
// below, which drops out without an error and leaves false_type.
template <typename T, typename = void>
struct HasEligibilityCheck : std::false_type {};
template <typename T>
struct HasEligibilityCheck<T, std::void_t<decltype(&T::EligibilityCheck)>> : std::true_type {};
template <typename T, typename = void>
struct HasRecordDiscount : std::false_type {};
template <typename T>
struct HasRecordDiscount<T, std::void_t<decltype(&T::RecordDiscount)>> : std::true_type {};

// The positive assertion guards the negative one: if a detector tested a misspelt name it would
// answer false for both classes, and the check on API_Interface would pass without proving
// anything.
static_assert(HasEligibilityCheck<VESKAAPI>::value && HasRecordDiscount<VESKAAPI>::value);
static_assert(!HasEligibilityCheck<API_Interface>::value &&
                  !HasRecordDiscount<API_Interface>::value,
              "EligibilityCheck and RecordDiscount are not part of the interface");

// One container field: "0010" is its tag, "0003" the length of the value and "abc" the value. The
// other containers in these tests read the same way.
const std::string kInput = "00100003abc";
// result("0000") yields "000B00040000", so the whole response is "000B0004000000140003123": field
// 000B holding 0000, then field 0014 holding 123.
const std::string kApproved = TerminalPeer::result("0000") + "00140003123";
const dialogue::Waits kWaits;  // one value per class, in seconds

// Which strings an operation takes and fills: Full has an input and both outputs, AbortOnly an
// input and the first output, SignOffOnly no input and just the second output.
enum class Shape { Full, AbortOnly, SignOffOnly };

struct Operation {
    const char* name;
    // Function code that the peer expects in the request and repeats in its response.
    const char* fct;
    int waitMs;  // the response wait it sets
    Shape shape;
    // Receives both output pointers whatever the shape; the lambdas for Abort and SignOff drop the
    // one their method does not take, so the test can check that this string stays untouched.
    std::function<void(VESKAAPI&, std::string*, std::string*)> run;
};

// The argument is substituted as the member name, so one lambda text serves each method with this
// signature. No capture is needed because kInput has namespace scope.
#define FULL(op) [](VESKAAPI& a, std::string* d2, std::string* d3) { a.op(kInput, d2, d3); }

// kWaits is in seconds and responseTimeout in milliseconds, hence the factor 1000. Objects in one
// source file are initialised in order of definition, so kWaits has to stay above this table.
const Operation kOperations[] = {
    {"SignOn", "F001", kWaits.opr * 1000, Shape::Full, FULL(SignOn)},
    {"OpenSession", "F002", kWaits.opr * 1000, Shape::Full, FULL(OpenSession)},
    {"Payment", "F003", kWaits.trns * 1000, Shape::Full, FULL(Payment)},
    {"RefillCard", "F031", kWaits.trns * 1000, Shape::Full, FULL(RefillCard)},
    {"Abort", "F007", kWaits.opr * 1000, Shape::AbortOnly,
     [](VESKAAPI& a, std::string* d2, std::string*) { a.Abort(kInput, d2); }},
    {"CloseSession", "F009", kWaits.opr * 1000, Shape::Full, FULL(CloseSession)},
    {"SignOff", "F00A", kWaits.opr * 1000, Shape::SignOffOnly,
     [](VESKAAPI& a, std::string*, std::string* d3) { a.SignOff(d3); }},
    {"ManualEndOfDay", "F00B", kWaits.endDay * 1000, Shape::Full, FULL(ManualEndOfDay)},
    {"TotalReceipt", "F00C", kWaits.opr * 1000, Shape::Full, FULL(TotalReceipt)},
    {"TransactReceiptDuplicate", "F00D", kWaits.opr * 1000, Shape::Full,
     FULL(TransactReceiptDuplicate)},
    {"TransactStatus", "F00E", kWaits.opr * 1000, Shape::Full, FULL(TransactStatus)},
    {"EchoTest", "F00F", kWaits.opr * 1000, Shape::Full, FULL(EchoTest)},
    {"TransLog", "F010", kWaits.trns * 1000, Shape::Full, FULL(TransLog)},
    {"Void", "F008", kWaits.trns * 1000, Shape::Full, FULL(Void)},
    {"ETopUp", "F017", kWaits.eTopUp * 1000, Shape::Full, FULL(ETopUp)},
    {"ETopUpStatus", "F018", kWaits.opr * 1000, Shape::Full, FULL(ETopUpStatus)},
    {"EligibilityCheck", "F019", kWaits.trns * 1000, Shape::Full, FULL(EligibilityCheck)},
    {"RecordDiscount", "F020", kWaits.opr * 1000, Shape::Full, FULL(RecordDiscount)},
};

#undef FULL

// GoogleTest finds this overload through the argument's namespace when it prints a parameter;
// without it the struct would be shown as raw bytes.
void PrintTo(const Operation& o, std::ostream* os) {
    *os << o.name;
}

// Prefix of the generated test names, which may hold only letters, digits and underscores and must
// be unique within a suite.
std::string dialogueName(bool ack) {
    return ack ? "Ack" : "Plain";
}

class Operations : public ::testing::TestWithParam<std::tuple<bool, Operation>> {};

// The peer's whole script is queued before the API object is opened and the operation runs. The
// checks then go from the frames sent to the outputs, the wait and finally the trace.
TEST_P(Operations, RunTheirFunctionAndReportThroughTheirOutputs) {
    const bool ack = std::get<0>(GetParam());
    const Operation& op = std::get<1>(GetParam());
    Rig rig(ack);
    // SignOff passes no input, so its request is the bare function code after the header.
    const std::string sentInput = op.shape == Shape::SignOffOnly ? "" : kInput;
    rig.term.receiveRequest(op.fct);
    // Abort does not wait for a response; one scripted here would be left unread by the register.
    if (op.shape != Shape::AbortOnly) rig.term.respond(op.fct, kApproved);
    rig.term.expectSilence(100);
    auto& api = rig.open();
    // The marker "old" tells an output that was cleared from one that was not touched.
    std::string dc2 = "old", dc3 = "old";
    op.run(api, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");

    // In the acknowledged dialogue the response costs one more frame, its "AK". Abort has no
    // response and so sends the request alone in both dialogues.
    std::vector<std::string> expected = {rig.ix(op.fct, sentInput)};
    if (ack && op.shape != Shape::AbortOnly) expected.push_back(rig.ak(op.fct));
    EXPECT_EQ(rig.sent(), expected);
    // A result is wrapped as field 0008 of length 4, so code 0000 reads "000800040000". Abort
    // clears the string on success, and SignOff never receives it.
    EXPECT_EQ(dc2, op.shape == Shape::Full        ? "000800040000"
                   : op.shape == Shape::AbortOnly ? ""
                                                  : "old");
    EXPECT_EQ(dc3, op.shape == Shape::AbortOnly ? "old" : kApproved);
    // Read after the run, so it is the wait the operation itself left in the global object.
    EXPECT_EQ(g_postProcess->responseTimeout, op.waitMs);

    const std::string name = op.name;
    // SignOn is the one operation whose start line carries the class prefix.
    const std::string start = name == "SignOn" ? "********** CECRAPI::SignOn - Debut **********"
                                               : "********** " + name + " - Debut **********";
    const std::string end = "-------------------- " + name + " - Fin --------------------";
    const auto entries = rig.traceEntries();
    // Index of the first trace entry equal to e, or -1 when there is none; signed so that -1 stays
    // below every real index.
    auto at = [&entries](const std::string& e) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == e) return static_cast<int>(i);
        return -1;
    };
    // Both lines must be present before their order is compared: a missing start line would give
    // -1 and satisfy the "less than" check below.
    ASSERT_GE(at(start), 0);
    ASSERT_GE(at(end), 0);
    EXPECT_LT(at(start), at(end));
    // The end line carries its own line feed, stored as CR LF like every other.
    EXPECT_NE(rig.trace().find(" - " + end + "\r\n"), std::string::npos);
}

// Two dialogues times 18 operations give 36 tests, with names such as AckSignOn and PlainSignOn.
INSTANTIATE_TEST_SUITE_P(All, Operations,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kOperations)),
                         [](const auto& test) {
                             return dialogueName(std::get<0>(test.param)) +
                                    std::get<1>(test.param).name;
                         });

// The parameter selects the dialogue: true for the acknowledged one, false for the plain one.
class Host : public ::testing::TestWithParam<bool> {};

// The abort request goes out with its attempts like any message, and nothing is awaited.
TEST_P(Host, AbortIsSentWithoutAWaitAndReturnsAnEmptyOutput) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003").respond("F003", kApproved);
    // The first abort request is refused with "NK", which makes the register send it a second
    // time. The plain dialogue has no such exchange.
    if (ack) rig.term.expect("IX", "F007").sendFrame("NK", "");
    rig.term.receiveRequest("F007").expectSilence(100);
    auto& api = rig.open();
    std::string dc2, dc3;
    api.Payment("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    // The abort's output comes from its own run, not from the payment before it.
    api.Abort("", &dc2);
    EXPECT_EQ(dc2, "");
    EXPECT_EQ(rig.finish(), "");
    const auto sent = rig.sent();
    // Acknowledged: payment request, "AK" of its response, then the abort twice, which makes 4
    // frames. Plain: one request for each operation, 2 frames. The third header character is 2 on
    // the repeated request, 1 on a first attempt, and F in the plain dialogue.
    ASSERT_EQ(sent.size(), ack ? 4u : 2u);
    EXPECT_EQ(sent.back(), ack ? "DLEDLEDLEDLEDLEIX0028FF2F007" : "DLEDLEDLEDLEDLEIX0028FFFF007");
}

// Callbacks the host never set are skipped; every request is answered all the same.
TEST_P(Host, RequestsAreAnsweredWithoutCallbacks) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003")
        .request({"F005", "00120005Carte"})
        .request({"F006", "00130006Ticket"})
        .request({"F004", "00200005hello"})
        .respond("F003", kApproved);
    auto& api = rig.open(false);
    std::string dc2, dc3;
    api.Payment("", &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_TRUE(host().calls.empty());
    // Only "IX" frames are kept, so the "AK" frames drop out and one expected list serves both
    // dialogues. The payment's own request comes first; each answer after it is a header and
    // function code with no container, even for the input request F004.
    std::vector<std::string> answers;
    for (const auto& f : rig.term.frames())
        if (f.type == "IX") answers.push_back(f.data);
    const std::string h = rig.header();
    EXPECT_EQ(answers, (std::vector<std::string>{h + "F003", h + "F005", h + "F006", h + "F004"}));
}

// A callback that throws does not break the sale: it is traced and the terminal is answered.
TEST_P(Host, AThrowingCallbackDoesNotBreakTheSale) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003")
        .request({"F005", "00120005Carte"})
        .request({"F006", "00130006Ticket"})
        .request({"F004", "00200005hello"})
        .respond("F003", kApproved);
    auto& api = rig.open();
    // All three callbacks fail within the same sale, so each request after the first also shows
    // that the previous exception did not stop the dialogue.
    host().displayThrows = host().printThrows = host().inputThrows = true;
    std::string dc2, dc3;
    api.Payment("", &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    // Each callback is called once: an exception does not lead to a second attempt.
    EXPECT_EQ(host().calls,
              (std::vector<std::string>{"display:00120005Carte", "print:00130006Ticket",
                                        "input:00200005hello"}));
    // The display and input lines end with a message text, while the print line has just "?" in
    // its place.
    EXPECT_TRUE(
        rig.traced("VESKAAPI::FunctionTemplate - Exception de la fonction Display : ecran absent"));
    EXPECT_TRUE(rig.traced("VESKAAPI::FunctionTemplate - Exception de la fonction Print : ?"));
    EXPECT_TRUE(rig.traced(
        "VESKAAPI::FunctionTemplate - Exception de la fonction ECRInput : saisie impossible"));
}

// A line that failed to open: every operation ends with "1068" and nothing reaches the line.
TEST_P(Host, ALineThatFailedToOpenSendsNothing) {
    const bool ack = GetParam();
    Rig rig(ack, LineKind::Locked);
    rig.term.expectSilence(300);
    auto& api = rig.open();
    // The object itself reports status 0 although its line is down; the failure surfaces in the
    // result of each operation.
    EXPECT_EQ(api.getAPIStatus(), 0);
    std::string dc2 = "old", dc3 = "old";
    api.Payment(kInput, &dc2, &dc3);
    EXPECT_EQ(dc2, "000800041068");
    EXPECT_EQ(dc3, "");
    // Abort gives an empty string when it succeeds, so here the error code is what tells the two
    // outcomes apart.
    api.Abort("", &dc2);
    EXPECT_EQ(dc2, "000800041068");
    dc3 = "old";
    // SignOff has no result string, so a failure shows only as an emptied output.
    api.SignOff(&dc3);
    EXPECT_EQ(dc3, "");
    EXPECT_EQ(rig.finish(), "");
    for (const auto& e : rig.traceEntries()) EXPECT_EQ(e.find("SendAppli"), std::string::npos) << e;
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, Host, ::testing::Bool(),
                         [](const auto& test) { return dialogueName(test.param); });

// The input request: the callback gets the terminal's container by value; the answer carries
// the first answer string when the host filled it, an empty container otherwise.
struct InputCase {
    const char* name;
    std::vector<std::string> requests;  // containers of the terminal's input requests
    // Taken one per input request; with none left, the host leaves the first string empty.
    std::deque<std::string> firstAnswers;
    std::string secondAnswer;
    std::vector<std::string> sentAnswers;  // containers of the register's "F004" answers
};

// The last case asks twice and answers once: the second answer must be empty, not "00210002ok"
// carried over from the first request. The third case shows that the second string is not sent in
// place of an empty first one.
const InputCase kInputCases[] = {
    {"HostAnswers", {"00200005hello"}, {"00210002ok"}, "", {"00210002ok"}},
    {"HostLeavesItEmpty", {"00200005hello"}, {}, "", {""}},
    {"OnlyTheSecondString", {"00200005hello"}, {}, "00220001x", {""}},
    {"AnswerOnlyTheFirstTime",
     {"00200001a", "00200001b"},
     {"00210002ok", ""},
     "",
     {"00210002ok", ""}},
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class InputRequest : public ::testing::TestWithParam<std::tuple<bool, InputCase>> {};

TEST_P(InputRequest, IsAnsweredWithTheHostsFirstString) {
    const bool ack = std::get<0>(GetParam());
    const InputCase& c = std::get<1>(GetParam());
    Rig rig(ack);
    rig.term.receiveRequest("F003");
    // One terminal request per container, so a case with two containers calls the callback twice
    // within one payment.
    for (const auto& r : c.requests) rig.term.request({"F004", r});
    rig.term.respond("F003", kApproved);
    auto& api = rig.open();
    host().inputAnswers = c.firstAnswers;
    host().inputSecondAnswer = c.secondAnswer;
    std::string dc2, dc3;
    api.Payment("", &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    std::vector<std::string> calls, answers;
    for (const auto& r : c.requests) calls.push_back("input:" + r);
    EXPECT_EQ(host().calls, calls);
    // Frame data is a 3-character header, a 4-character function code and the container:
    // "FF1F00400210002ok" gives "00210002ok". The function test leaves out the payment's own
    // request.
    for (const auto& f : rig.term.frames())
        if (f.type == "IX" && f.data.compare(3, 4, "F004") == 0)
            answers.push_back(f.data.substr(7));
    EXPECT_EQ(answers, c.sentAnswers);
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, InputRequest,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kInputCases)),
                         [](const auto& test) {
                             return dialogueName(std::get<0>(test.param)) +
                                    std::get<1>(test.param).name;
                         });

// A message is its 7-character head and the container; one frame carries 2029 characters.
class InputLength : public ::testing::TestWithParam<std::tuple<bool, size_t>> {};

// Lengths on both sides of the limit: 2022 + 7 = 2029 still fits, 2023 + 7 = 2030 does not.
TEST_P(InputLength, TooLongForOneFrameIsNotSent) {
    const bool ack = std::get<0>(GetParam());
    const size_t length = std::get<1>(GetParam());
    const bool fits = length + 7 <= 2029;
    char valueLength[8];
    // Tag and length field take 8 characters, so an input of 2022 has a value of 2014 and starts
    // "00102014". The length must be at least 8, or the unsigned subtraction wraps around.
    snprintf(valueLength, sizeof valueLength, "%04zu", length - 8);
    const std::string input = "0010" + std::string(valueLength) + std::string(length - 8, 'x');
    ASSERT_EQ(input.size(), length);
    Rig rig(ack);
    if (fits) {
        rig.term.receiveRequest("F003").respond("F003", kApproved);
    } else {
        rig.term.expectSilence(300);
    }
    auto& api = rig.open();
    std::string dc2, dc3 = "old";
    api.Payment(input, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    if (fits) {
        EXPECT_EQ(dc2, "000800040000");
        EXPECT_EQ(rig.sent().front(), rig.ix("F003", input));
        // A frame without a container is 28 characters long: 15 for the five "DLE", 2 for the
        // type, 4 for the length, 3 for the header and 4 for the function. An input of 2022
        // therefore makes 2050.
        EXPECT_EQ(rig.sent().front().size(), length + 28);
    } else {
        // The operation ends with the same code as on a line that is down, and dc3 is emptied, not
        // left at "old".
        EXPECT_EQ(dc2, "000800041068");
        EXPECT_EQ(dc3, "");
        EXPECT_TRUE(rig.sent().empty());
        // The trace gives the length of the message, head included: 2030 for an input of 2023.
        EXPECT_TRUE(
            rig.traced("CProcess::SendAppli - Message trop long : " + std::to_string(length + 7)));
    }
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, InputLength,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(2022u, 2023u, 3000u)),
                         [](const auto& test) {
                             return dialogueName(std::get<0>(test.param)) +
                                    std::to_string(std::get<1>(test.param));
                         });

// After any failure, the next operation on the same object runs from scratch when the terminal
// behaves.
struct Failure {
    const char* name;
    // Queues the peer's part of the failing operation only; the test adds the good one after it.
    std::function<void(peer::TerminalPeer&, bool ack)> script;
    const char* dc2;
};

// Each case ends the same way, with code 106B once the wait has run out, however much unusable
// traffic came in.
const Failure kFailures[] = {
    {"Silence", [](peer::TerminalPeer& t, bool) { t.receiveRequest("F003"); }, "00080004106B"},
    // A message of another function is skipped: the wait runs out.
    {"AnotherFunction",
     [](peer::TerminalPeer& t, bool) { t.receiveRequest("F003").sendMessage("F00B", kApproved); },
     "00080004106B"},
    // Noise and frames without message are ignored: the wait runs out.
    {"Garbage",
     [](peer::TerminalPeer& t, bool) { t.receiveRequest("F003").sendRaw(std::string(40, '?')); },
     "00080004106B"},
    {"EmptyMessageAfterADisplay",
     [](peer::TerminalPeer& t, bool) {
         // Here the failure comes after a display request has been served, so the operation is
         // already part way through its dialogue.
         t.receiveRequest("F003").request({"F005", "00120005Carte"}).sendFrame("IX", "");
     },
     "00080004106B"},
};

void PrintTo(const Failure& c, std::ostream* os) {
    *os << c.name;
}

class Recovery : public ::testing::TestWithParam<std::tuple<bool, Failure>> {};

// Two payments run on one API object against one continuous script: the failing part first, then a
// normal request and response.
TEST_P(Recovery, TheNextOperationSucceeds) {
    const bool ack = std::get<0>(GetParam());
    const Failure& f = std::get<1>(GetParam());
    Rig rig(ack);
    f.script(rig.term, ack);
    rig.term.pause(50).receiveRequest("F003").respond("F003", TerminalPeer::result("0000"));
    auto& api = rig.open();
    // Short waits in milliseconds, so that the failing payment times out quickly.
    rig.setWaits(300, 300);
    std::string dc2, dc3;
    api.Payment(kInput, &dc2, &dc3);
    EXPECT_EQ(dc2, f.dc2);
    // The same strings are passed again, so anything left from the failed payment would show in
    // the checks below.
    api.Payment(kInput, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, TerminalPeer::result("0000"));
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, Recovery,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kFailures)),
                         [](const auto& test) {
                             return dialogueName(std::get<0>(test.param)) +
                                    std::get<1>(test.param).name;
                         });

}  // namespace
