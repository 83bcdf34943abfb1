// A till's day through veska-bridge: operations started over HTTP, followed on a WebSocket,
// cancelled and answered; outcomes kept by id for a client that went away, and the journal's
// entry in doubt when the bridge itself dies in the middle of a payment.
#include <gtest/gtest.h>

#include <string>

#include "tests/bridge/BridgeProcess.h"
#include "tests/support/Workspace.h"

namespace {

using bridge_test::Bridge;
using bridge_test::Events;
using bridge_test::Json;
using bridge_test::Reply;
using bridge_test::Request;
using bridge_test::Shop;

const char kPayment[] = R"({"operation": "Payment", "amount": 1250, "currency": "EUR"})";

std::string start(const Bridge& bridge, const std::string& terminal, const std::string& body) {
    const Reply r = Request(bridge, "POST", "/v1/terminals/" + terminal + "/operations", body);
    EXPECT_EQ(r.status, 202) << r.body;
    const std::string id = r.json().value("id", "");
    EXPECT_EQ(r.headers.count("location") ? r.headers.at("location") : "", "/v1/operations/" + id);
    return id;
}

// The terminal's events reach the WebSocket in order, numbered, with the operation's id; the
// outcome is the terminal's, its card number masked everywhere the bridge shows it; a client
// that comes back after a number gets what followed it.
TEST(BridgeOperations, APaymentsEventsAndOutcome) {
    testing_support::Workspace ws;
    Shop shop({R"({"functions": {"F003": {"steps": [
        {"display": "Inserez carte"}, {"print": "TICKET 4111 1111 1111 1111"},
        {"final": {"result": "0000", "items": {"0014": "A1B2C3", "0015": "4111111111111111"}}}]}}})"});
    Bridge bridge(shop.terminalArgs());
    ASSERT_TRUE(bridge.running()) << bridge.log();
    Events events(bridge, "lane1");
    ASSERT_TRUE(events.open());

    const std::string id = start(bridge, "lane1", kPayment);
    const Json outcome = events.until("outcome", id);
    ASSERT_FALSE(outcome.is_null());
    EXPECT_EQ(outcome["outcome"]["code"], "0000");
    EXPECT_EQ(outcome["outcome"]["source"], "Terminal");
    EXPECT_EQ(outcome["outcome"]["response"]["0014"], "A1B2C3");
    EXPECT_EQ(outcome["outcome"]["response"]["0015"], "411111******1111");
    std::vector<std::string> types;
    unsigned long long previous = 0, displaySeq = 0;
    for (const Json& e : events.seen()) {
        types.push_back(e["type"]);
        EXPECT_EQ(e["operation_id"], id);
        EXPECT_EQ(e["terminal"], "lane1");
        EXPECT_GT(e["seq"].get<unsigned long long>(), previous);
        previous = e["seq"];
        if (e["type"] == "display") {
            EXPECT_EQ(e["text"], "Inserez carte");
            displaySeq = e["seq"];
        }
        if (e["type"] == "print") {
            EXPECT_EQ(e["text"], "TICKET 4111 11** **** 1111");
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"started", "display", "print", "outcome"}));

    const Json record = Request(bridge, "GET", "/v1/operations/" + id).json();
    EXPECT_EQ(record["state"], "ended");
    EXPECT_EQ(record["request"]["0004"], "1250");
    EXPECT_EQ(record["outcome"], outcome["outcome"]);
    const Json terminals = Request(bridge, "GET", "/v1/terminals").json();
    EXPECT_EQ(terminals["terminals"][0]["state"], "idle");
    EXPECT_EQ(terminals["terminals"][0]["last_operation"]["id"], id);
    // The journal has it, with the request as sent.
    const Json journal = Request(bridge, "GET", "/v1/journal?today=1").json();
    ASSERT_EQ(journal["entries"].size(), 1u);
    EXPECT_EQ(journal["entries"][0]["result"], "0000");
    const Json entry =
        Request(bridge, "GET", "/v1/journal/" + journal["entries"][0]["id"].dump()).json();
    EXPECT_EQ(entry["request"], "000400041250");

    Events again(bridge, "lane1", displaySeq);
    const Json first = again.next();
    EXPECT_EQ(first["type"], "print");
    EXPECT_EQ(first["seq"], displaySeq + 1);

    events.close();
    again.close();
    bridge.stop();
    for (const std::string& shown : {record.dump(), outcome.dump(), first.dump(), bridge.log()})
        EXPECT_EQ(shown.find("4111111111111111"), std::string::npos) << shown;
}

// Two terminals served at once from one process, a payment on each from a WebSocket client of
// its own: each operation gets its own terminal's answer, each client its own terminal's
// events, and both ran at the same time.
TEST(BridgeOperations, TwoTerminalsEachWithItsOwnPayment) {
    testing_support::Workspace ws;
    auto lane = [](const char* name, const char* authorisation) {
        return std::string(R"({"functions": {"F003": {"steps": [{"display": ")") + name +
               R"("}, {"delay_ms": 400}, {"final": {"result": "0000", "items": {"0014": ")" +
               authorisation + R"("}}}]}}})";
    };
    Shop shop({lane("Lane one", "AUTH01"), lane("Lane two", "AUTH02")});
    Bridge bridge(shop.terminalArgs());
    ASSERT_TRUE(bridge.running()) << bridge.log();
    Events one(bridge, "lane1"), two(bridge, "lane2");
    ASSERT_TRUE(one.open() && two.open());
    const std::string first = start(bridge, "lane1", kPayment);
    const std::string second = start(bridge, "lane2", kPayment);
    // Both under way together: neither waited for the other.
    ASSERT_FALSE(one.until("display", first).is_null());
    ASSERT_FALSE(two.until("display", second).is_null());
    const Json terminals = Request(bridge, "GET", "/v1/terminals").json();
    EXPECT_EQ(terminals["terminals"][0]["state"], "busy");
    EXPECT_EQ(terminals["terminals"][1]["state"], "busy");
    const Json a = one.until("outcome", first), b = two.until("outcome", second);
    EXPECT_EQ(a["outcome"]["code"], "0000");
    EXPECT_EQ(a["outcome"]["response"]["0014"], "AUTH01");
    EXPECT_EQ(b["outcome"]["code"], "0000");
    EXPECT_EQ(b["outcome"]["response"]["0014"], "AUTH02");
    for (const Json& e : one.seen()) {
        EXPECT_EQ(e["terminal"], "lane1");
        EXPECT_EQ(e["operation_id"], first);
    }
    for (const Json& e : two.seen()) {
        EXPECT_EQ(e["terminal"], "lane2");
        EXPECT_EQ(e["operation_id"], second);
    }
    EXPECT_EQ(one.seen()[1]["text"], "Lane one");
    EXPECT_EQ(two.seen()[1]["text"], "Lane two");
    // Each terminal saw its own request only.
    EXPECT_EQ(shop.simulator(0).log().find("AUTH02"), std::string::npos);
    EXPECT_EQ(shop.simulator(1).log().find("AUTH01"), std::string::npos);
}

// A second operation while one runs is refused and sends nothing; the cancel sends the abort
// and the operation ends with the terminal's answer to it.
TEST(BridgeOperations, BusyThenCancelled) {
    testing_support::Workspace ws;
    Shop shop({R"({"functions": {"F003": {"steps": [
        {"display": "Inserez carte"}, {"abortable": {"wait_ms": 8000, "result": "1019"}},
        {"final": {"result": "0000"}}]}}})"});
    Bridge bridge(shop.terminalArgs());
    ASSERT_TRUE(bridge.running()) << bridge.log();
    Events events(bridge, "lane1");
    const std::string id = start(bridge, "lane1", kPayment);
    ASSERT_FALSE(events.until("display", id).is_null());

    const Reply busy =
        Request(bridge, "POST", "/v1/terminals/lane1/operations", R"({"operation": "EchoTest"})");
    EXPECT_EQ(busy.status, 409) << busy.body;
    EXPECT_EQ(Request(bridge, "GET", "/v1/terminals/lane1").json()["state"], "busy");
    const Reply cancel = Request(bridge, "POST", "/v1/operations/" + id + "/cancel");
    EXPECT_EQ(cancel.status, 202) << cancel.body;
    EXPECT_EQ(cancel.json()["cancel"], "Sent");
    EXPECT_FALSE(events.until("abort_sent", id).is_null());
    const Json outcome = events.until("outcome", id);
    EXPECT_EQ(outcome["outcome"]["code"], "1019");
    EXPECT_EQ(Request(bridge, "POST", "/v1/operations/" + id + "/cancel").status, 409);
    EXPECT_EQ(Request(bridge, "POST", "/v1/operations/op-none/cancel").status, 404);
    EXPECT_TRUE(shop.simulator(0).awaitLog("abort request received"));
    EXPECT_EQ(shop.simulator(0).log().find("F00F"), std::string::npos) << "the echo test was sent";
}

// The terminal asks the cash register (F004); the answer posted is the one it receives.
TEST(BridgeOperations, AnInputRequestAnswered) {
    testing_support::Workspace ws;
    // The terminal asks only after a pause, so that an answer posted at once is surely early.
    Shop shop({R"({"functions": {"F003": {"steps": [{"delay_ms": 800},
        {"input": "Pourboire ?", "expect": "00300003150"}, {"final": {"result": "0000"}}]}}})"});
    Bridge bridge(shop.terminalArgs());
    ASSERT_TRUE(bridge.running()) << bridge.log();
    Events events(bridge, "lane1");
    const std::string id = start(bridge, "lane1", kPayment);
    EXPECT_EQ(
        Request(bridge, "POST", "/v1/operations/" + id + "/input", R"({"items": {"0030": "150"}})")
                .status == 202,
        false)
        << "answered before the terminal asked";
    const Json asked = events.until("input_requested", id);
    ASSERT_FALSE(asked.is_null());
    EXPECT_EQ(asked["text"], "Pourboire ?");
    const Json waiting = Request(bridge, "GET", "/v1/operations/" + id).json();
    EXPECT_EQ(waiting["state"], "input");
    EXPECT_EQ(waiting["input_request"]["text"], "Pourboire ?");
    EXPECT_EQ(Request(bridge, "POST", "/v1/operations/" + id + "/input", R"({"items": 7})").status,
              400);
    const Reply answer =
        Request(bridge, "POST", "/v1/operations/" + id + "/input", R"({"items": {"0030": "150"}})");
    EXPECT_EQ(answer.status, 202) << answer.body;
    EXPECT_EQ(events.until("outcome", id)["outcome"]["code"], "0000");
    const Json list = Request(bridge, "GET", "/v1/journal").json();
    ASSERT_EQ(list["entries"].size(), 1u);
    const Json entry =
        Request(bridge, "GET", "/v1/journal/" + list["entries"][0]["id"].dump()).json();
    ASSERT_EQ(entry["served"].size(), 1u);
    EXPECT_EQ(entry["served"][0]["kind"], "input");
    EXPECT_EQ(entry["served"][0]["answer"], "00300003150");
    EXPECT_EQ(shop.simulator(0).stop(), 0) << shop.simulator(0).log();
}

// A client that drops its connections in the middle of a payment asks for it by id later and
// gets the terminal's outcome; a new WebSocket from the start replays it too.
TEST(BridgeOperations, AClientThatWentAwayGetsTheOutcomeById) {
    testing_support::Workspace ws;
    Shop shop({R"({"functions": {"F003": {"steps": [
        {"display": "Inserez carte"}, {"delay_ms": 600},
        {"final": {"result": "0000", "items": {"0014": "XYZ123"}}}]}}})"});
    Bridge bridge(shop.terminalArgs());
    ASSERT_TRUE(bridge.running()) << bridge.log();
    std::string id;
    {
        Events events(bridge, "lane1");
        id = start(bridge, "lane1", kPayment);
        ASSERT_FALSE(events.until("display", id).is_null());
    }
    const Json record = bridge_test::AwaitEnded(bridge, id);
    EXPECT_EQ(record["state"], "ended");
    EXPECT_EQ(record["outcome"]["code"], "0000");
    EXPECT_EQ(record["outcome"]["response"]["0014"], "XYZ123");
    Events replay(bridge, "lane1");
    EXPECT_EQ(replay.until("outcome", id)["outcome"]["response"]["0014"], "XYZ123");
}

// The bridge killed while the terminal holds a payment: the next bridge finds the entry in
// doubt in the journal, and it is settled once.
TEST(BridgeOperations, KilledMidPaymentLeavesTheEntryInDoubt) {
    testing_support::Workspace ws;
    Shop shop({R"({"functions": {"F003": {"steps": [
        {"display": "Inserez carte"}, {"abortable": {"wait_ms": 8000, "result": "1019"}},
        {"final": {"result": "0000"}}]}}})"});
    {
        Bridge bridge(shop.terminalArgs());
        ASSERT_TRUE(bridge.running()) << bridge.log();
        Events events(bridge, "lane1");
        const std::string id = start(bridge, "lane1", kPayment);
        ASSERT_FALSE(events.until("display", id).is_null());
        bridge.stop(SIGKILL);
    }
    Bridge again(shop.terminalArgs());
    ASSERT_TRUE(again.running()) << again.log();
    const Json doubt = Request(again, "GET", "/v1/journal?in_doubt=1").json();
    ASSERT_EQ(doubt["entries"].size(), 1u) << doubt.dump();
    EXPECT_EQ(doubt["entries"][0]["operation"], "Payment");
    EXPECT_EQ(doubt["entries"][0]["state"], "in-doubt");
    const std::string resolve = "/v1/journal/" + doubt["entries"][0]["id"].dump() + "/resolve";
    EXPECT_EQ(Request(again, "POST", resolve, R"({})").status, 400);
    const Reply done = Request(again, "POST", resolve, R"({"note": "declined on the terminal"})");
    EXPECT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.json()["state"], "resolved");
    EXPECT_EQ(Request(again, "POST", resolve, R"({"note": "again"})").status, 409);
    EXPECT_EQ(Request(again, "GET", "/v1/journal?in_doubt=1").json()["entries"].size(), 0u);
    EXPECT_EQ(Request(again, "POST", "/v1/journal/999/resolve", R"({"note": "x"})").status, 404);
}

// A terminal whose configuration cannot be read: its line is down and nothing starts.
TEST(BridgeOperations, ALineDownIsRefusedWith503) {
    testing_support::Workspace ws(true, false);
    Bridge bridge({"--terminal", "lane1=1"});
    ASSERT_TRUE(bridge.running()) << bridge.log();
    EXPECT_EQ(Request(bridge, "GET", "/v1/terminals/lane1").json()["state"], "line_down");
    EXPECT_EQ(Request(bridge, "POST", "/v1/terminals/lane1/operations", kPayment).status, 503);
}

}  // namespace
