// The flat C interface against a terminal on a pty: forwarding, outputs, callbacks, and the
// status codes of calls it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/capi/CClient.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api_c.h"

using peer::TerminalPeer;
using testing_support::Workspace;

namespace {

// An output of VESKA_call, released when it goes out of scope.
struct Output {
    char* text = nullptr;
    ~Output() { VESKA_freeString(text); }
    bool null() const { return text == nullptr; }
    std::string str() const { return text != nullptr ? text : "<null>"; }
};

// Owns one interface object for the length of a test. Create it after the Workspace is set up,
// because the configuration is read when the object is made.
struct Handle {
    explicit Handle(int port = 1) : api(VESKA_newAPI(port)) {}
    ~Handle() { VESKA_delAPI(api); }
    VESKA_Handle* api;
};

// A result of 0000, then a 0014 container holding the three characters 123. The extra container
// shows that dc3 carries the whole answer, while dc2 has just the result.
const std::string kFinal = TerminalPeer::result("0000") + "00140003123";

void resetClient() {
    // Ending the text at its first byte is enough, because record() appends from the first NUL.
    // Both globals outlive a test, so this comes before c_pay.
    c_calls[0] = '\0';
    c_inputAnswer = nullptr;
}

TEST(CInterface, APaymentForwardsItsInputOutputsAndCallbacks) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve(
        "F003",
        {{"F005", "00200005Carte"}, {"F004", "00220009Montant ?"}, {"F006", "00210006Ticket"}},
        kFinal);
    term.start();
    resetClient();
    // Set after resetClient(), which would clear it again.
    c_inputAnswer = "00220003100";
    Handle h;
    ASSERT_NE(h.api, nullptr);
    int status = 99;
    ASSERT_EQ(VESKA_getAPIStatus(h.api, &status), VESKA_OK);
    EXPECT_EQ(status, 0);
    Output dc2, dc3;
    EXPECT_EQ(c_pay(h.api, &dc2.text, &dc3.text), VESKA_OK);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(dc2.str(), "000800040000");
    EXPECT_EQ(dc3.str(), kFinal);
    EXPECT_STREQ(c_calls, "display:00200005Carte;input:00220009Montant ?;print:00210006Ticket;");
    // Only the first answer slot reaches the terminal.
    auto frames = term.received();
    ASSERT_EQ(frames.size(), 4u);
    // The four digits after IX count the whole frame: 15 for the five DLE, 2 for IX, 4 for the
    // count itself, 7 for FFFF003 and 12 for the container make 40.
    EXPECT_EQ(frames[0], "DLEDLEDLEDLEDLEIX0040FFFF00300040004 100");
    // The request comes first, then a reply for each callback in order, so index 2 answers F004.
    // Its length is 28 before the data plus 11 for the answer. The 0099 container from the second
    // slot is absent.
    EXPECT_EQ(frames[2], "DLEDLEDLEDLEDLEIX0039FFFF00400220003100");
}

TEST(CInterface, AnInputLeftUnansweredSendsAnEmptyContainer) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F003", {{"F004", "00220004Code"}}, kFinal);
    term.start();
    resetClient();
    Handle h;
    Output dc2, dc3;
    EXPECT_EQ(c_pay(h.api, &dc2.text, &dc3.text), VESKA_OK);
    EXPECT_EQ(term.finish(), "");
    // With c_inputAnswer null the callback touches neither slot. A reply still goes out, without
    // data: 15 + 2 + 4 + 7 = 28.
    EXPECT_EQ(term.received().at(1), "DLEDLEDLEDLEDLEIX0028FFFF004");
}

// Each operation's outputs as the C++ operation has them: Abort only the first, SignOff only
// the second, and the two operations outside the C++ base interface reachable too.
TEST(CInterface, EveryOperationHasItsOwnOutputs) {
    // has2 and has3 tell which outputs must be non-null, which is not the same as non-empty.
    struct Case {
        int op;
        const char* fct;
        bool answered;
        bool has2, has3;
    };
    const std::vector<Case> cases = {
        {VESKA_OP_SIGN_ON, "F001", true, true, true},
        {VESKA_OP_OPEN_SESSION, "F002", true, true, true},
        {VESKA_OP_PAYMENT, "F003", true, true, true},
        {VESKA_OP_REFILL_CARD, "F031", true, true, true},
        {VESKA_OP_ABORT, "F007", false, true, false},
        {VESKA_OP_CLOSE_SESSION, "F009", true, true, true},
        {VESKA_OP_SIGN_OFF, "F00A", true, false, true},
        {VESKA_OP_MANUAL_END_OF_DAY, "F00B", true, true, true},
        {VESKA_OP_TOTAL_RECEIPT, "F00C", true, true, true},
        {VESKA_OP_TRANSACT_RECEIPT_DUPLICATE, "F00D", true, true, true},
        {VESKA_OP_TRANSACT_STATUS, "F00E", true, true, true},
        {VESKA_OP_ECHO_TEST, "F00F", true, true, true},
        {VESKA_OP_TRANS_LOG, "F010", true, true, true},
        {VESKA_OP_VOID, "F008", true, true, true},
        {VESKA_OP_ETOPUP, "F017", true, true, true},
        {VESKA_OP_ETOPUP_STATUS, "F018", true, true, true},
        {VESKA_OP_ELIGIBILITY_CHECK, "F019", true, true, true},
        {VESKA_OP_RECORD_DISCOUNT, "F020", true, true, true},
    };
    // An operation added to the interface without a row here stops the test.
    ASSERT_EQ(cases.size(), static_cast<size_t>(VESKA_OP_COUNT));
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    // The script must keep the order of the table, because the calls below follow it over one line
    // and one object.
    for (const Case& c : cases) {
        if (c.answered) {
            term.receiveRequest(c.fct).respond(c.fct, TerminalPeer::result("0000"));
        } else {
            term.expect("IX", c.fct);
        }
    }
    term.start();
    Handle h;
    for (const Case& c : cases) {
        SCOPED_TRACE(VESKA_operationName(c.op));
        Output dc2, dc3;
        // SignOff has to accept a null input, whereas Payment refuses one as a bad argument.
        const char* input = c.op == VESKA_OP_SIGN_OFF ? nullptr : "00040001X";
        ASSERT_EQ(VESKA_call(h.api, c.op, input, &dc2.text, &dc3.text), VESKA_OK);
        EXPECT_EQ(dc2.null(), !c.has2);
        EXPECT_EQ(dc3.null(), !c.has3);
        if (c.has2) {
            // Abort gets no answer from the terminal, so its dc2 is an empty string, not null.
            EXPECT_EQ(dc2.str(), c.answered ? "000800040000" : "");
        }
        if (c.has3) {
            EXPECT_EQ(dc3.str(), TerminalPeer::result("0000"));
        }
    }
    EXPECT_EQ(term.finish(), "");
    auto frames = term.frames();
    ASSERT_EQ(frames.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const bool signOff = cases[i].op == VESKA_OP_SIGN_OFF;
        EXPECT_EQ(frames[i].data, std::string("FFF") + cases[i].fct + (signOff ? "" : "00040001X"));
    }
}

TEST(CInterface, OperationsByName) {
    for (int op = 0; op < VESKA_OP_COUNT; ++op) {
        ASSERT_NE(VESKA_operationName(op), nullptr);
        EXPECT_EQ(VESKA_operationByName(VESKA_operationName(op)), op);
    }
    EXPECT_STREQ(VESKA_operationName(VESKA_OP_TRANSACT_RECEIPT_DUPLICATE),
                 "TransactReceiptDuplicate");
    // Names match whole and with their case: a small first letter or a trailing space is enough to
    // be refused.
    for (const char* bad : {"payment", "Payment ", "", "getAPIStatus", "ClosePort"})
        EXPECT_EQ(VESKA_operationByName(bad), VESKA_E_OPERATION) << bad;
    EXPECT_EQ(VESKA_operationByName(nullptr), VESKA_E_OPERATION);
    EXPECT_EQ(VESKA_operationName(-1), nullptr);
    EXPECT_EQ(VESKA_operationName(VESKA_OP_COUNT), nullptr);

    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F00F", {}, TerminalPeer::result("0000"));
    term.start();
    Handle h;
    Output dc2, dc3;
    EXPECT_EQ(VESKA_callByName(h.api, "EchoTest", "", &dc2.text, &dc3.text), VESKA_OK);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(dc2.str(), "000800040000");
    // Outputs are cleared even when the call is refused.
    char sentinel = 0;
    // Both start at the address of a local, so only the call can have made them null. They are
    // plain pointers, because an Output would pass that address to VESKA_freeString if the
    // clearing failed.
    char *bad2 = &sentinel, *bad3 = &sentinel;
    EXPECT_EQ(VESKA_callByName(h.api, "Echo", "", &bad2, &bad3), VESKA_E_OPERATION);
    EXPECT_EQ(bad2, nullptr);
    EXPECT_EQ(bad3, nullptr);
}

TEST(CInterface, RefusedCallsReportWhyAndSendNothing) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.expectSilence(300);
    term.start();
    Handle h;
    int notAnObject = 0;
    // Non-null, but never returned by VESKA_newAPI, so a null check alone does not catch it.
    VESKA_Handle* stranger = reinterpret_cast<VESKA_Handle*>(&notAnObject);
    int status = 0;

    struct Refused {
        VESKA_Handle* api;
        int op;
        const char* input;
        int expected;
    };
    // Each row breaks a single rule, so the status names its cause. The codes -1 and
    // VESKA_OP_COUNT lie just outside the two ends of the valid range.
    for (const Refused& r : {Refused{h.api, VESKA_OP_PAYMENT, nullptr, VESKA_E_ARGUMENT},
                             Refused{h.api, -1, "", VESKA_E_OPERATION},
                             Refused{h.api, VESKA_OP_COUNT, "", VESKA_E_OPERATION},
                             Refused{stranger, VESKA_OP_PAYMENT, "", VESKA_E_HANDLE},
                             Refused{nullptr, VESKA_OP_PAYMENT, "", VESKA_E_HANDLE}}) {
        char sentinel = 0;
        char *dc2 = &sentinel, *dc3 = &sentinel;
        EXPECT_EQ(VESKA_call(r.api, r.op, r.input, &dc2, &dc3), r.expected);
        EXPECT_EQ(dc2, nullptr);
        EXPECT_EQ(dc3, nullptr);
    }
    EXPECT_EQ(VESKA_getAPIStatus(h.api, nullptr), VESKA_E_ARGUMENT);
    EXPECT_EQ(VESKA_getAPIStatus(stranger, &status), VESKA_E_HANDLE);
    EXPECT_EQ(VESKA_setDisplayFunction(stranger, c_onDisplay), VESKA_E_HANDLE);
    EXPECT_EQ(VESKA_setPrintFunction(nullptr, c_onPrint), VESKA_E_HANDLE);
    EXPECT_EQ(VESKA_setECRInputFunction(stranger, c_onInput), VESKA_E_HANDLE);
    EXPECT_EQ(VESKA_setAnswer(nullptr, "x"), VESKA_E_ARGUMENT);
    EXPECT_EQ(VESKA_delAPI(stranger), VESKA_E_HANDLE);
    // Like free(), deleting null is accepted, and ~Handle relies on that if no object was made.
    EXPECT_EQ(VESKA_delAPI(nullptr), VESKA_OK);
    VESKA_freeString(nullptr);
    EXPECT_EQ(term.finish(), "");

    // A deleted object is no longer an object.
    VESKA_Handle* gone = VESKA_newAPI(1);
    // A Handle would delete the object once more at the end of the test. Create nothing between
    // these two calls: a new object could take the same address and make the old pointer valid
    // again.
    ASSERT_EQ(VESKA_delAPI(gone), VESKA_OK);
    EXPECT_EQ(VESKA_delAPI(gone), VESKA_E_HANDLE);
}

TEST(CInterface, StatusReportsAMissingConfiguration) {
    Workspace ws(true, false);
    Handle h;
    ASSERT_NE(h.api, nullptr);
    int status = 0;
    ASSERT_EQ(VESKA_getAPIStatus(h.api, &status), VESKA_OK);
    EXPECT_EQ(status, -10);
    Output dc2, dc3;
    // VESKA_OK says that the call was carried out, not that the payment succeeded. The failure is
    // in dc2: container 0008, length 0004, result 1068.
    EXPECT_EQ(VESKA_call(h.api, VESKA_OP_PAYMENT, "", &dc2.text, &dc3.text), VESKA_OK);
    EXPECT_EQ(dc2.str(), "000800041068");
    EXPECT_EQ(dc3.str(), "");
}

int g_cppDisplays = 0;
int throwingDisplay(const char*) {
    // Counted before the throw, so the total of 2 below shows that the second display was
    // delivered after the first had thrown.
    ++g_cppDisplays;
    throw std::runtime_error("host display failed");
}

// A host in C++ may throw from a callback: the sale goes on and nothing crosses the C calls.
TEST(CInterface, AThrowingCallbackDoesNotEndTheSale) {
    Workspace ws;
    TerminalPeer term;
    ws.configureLine(term.path());
    term.serve("F003", {{"F005", "00200001A"}, {"F005", "00200001B"}}, kFinal);
    term.start();
    Handle h;
    g_cppDisplays = 0;
    ASSERT_EQ(VESKA_setDisplayFunction(h.api, throwingDisplay), VESKA_OK);
    Output dc2, dc3;
    EXPECT_EQ(VESKA_call(h.api, VESKA_OP_PAYMENT, "", &dc2.text, &dc3.text), VESKA_OK);
    EXPECT_EQ(term.finish(), "");
    EXPECT_EQ(g_cppDisplays, 2);
    EXPECT_EQ(dc2.str(), "000800040000");
}

int g_firstCalls = 0, g_secondCalls = 0;
int firstDisplay(const char*) {
    return ++g_firstCalls;
}
int secondDisplay(const char*) {
    return ++g_secondCalls;
}

// Every object shares the newest line, but each call is served by its own object's callbacks;
// a callback set back to NULL is no longer called.
TEST(CInterface, CallbacksFollowTheObjectOfTheCall) {
    Workspace ws;
    TerminalPeer first, second;
    ws.configureLine(first.path());
    first.start();
    Handle a;
    ws.configureLine(second.path());
    // All three calls are expected on the second line, also the two made through a, so the first
    // peer has no script.
    for (int i = 0; i < 3; ++i) second.serve("F00F", {{"F005", "00200001X"}}, kFinal);
    second.start();
    Handle b;
    ASSERT_EQ(VESKA_setDisplayFunction(a.api, firstDisplay), VESKA_OK);
    ASSERT_EQ(VESKA_setDisplayFunction(b.api, secondDisplay), VESKA_OK);
    g_firstCalls = g_secondCalls = 0;
    Output out[3];
    EXPECT_EQ(VESKA_call(a.api, VESKA_OP_ECHO_TEST, "", &out[0].text, nullptr), VESKA_OK);
    EXPECT_EQ(VESKA_call(b.api, VESKA_OP_ECHO_TEST, "", &out[1].text, nullptr), VESKA_OK);
    ASSERT_EQ(VESKA_setDisplayFunction(a.api, nullptr), VESKA_OK);
    // The peer still sends F005 here, and the call must succeed without a callback to serve it.
    EXPECT_EQ(VESKA_call(a.api, VESKA_OP_ECHO_TEST, "", &out[2].text, nullptr), VESKA_OK);
    EXPECT_EQ(second.finish(), "");
    EXPECT_EQ(first.finish(), "");
    for (const Output& o : out) EXPECT_EQ(o.str(), "000800040000");
    // After the three calls the counts go 1 and 0, then 1 and 1, then stay there.
    EXPECT_EQ(g_firstCalls, 1);
    EXPECT_EQ(g_secondCalls, 1);
}

}  // namespace
