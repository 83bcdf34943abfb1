// Calls from other threads while an operation runs: an abort goes to the terminal at once and
// the operation ends as the terminal decides; any other operation is refused with "106C" and
// disturbs nothing; delAPI waits for the operation; C handles are never taken for another
// object; a lock held by another till on another device costs nothing, one held on ours ends
// the exchange within its wait.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "message/CPostProcess.h"
#include "platform/NamedMutex.h"
#include "tests/dialogue/HostCallbacks.h"
#include "tests/dialogue/Rig.h"
#include "veska_api_c.h"

using dialogue::host;
using dialogue::kApproved;
using dialogue::kSale;
using dialogue::Rig;
using VESKA_ECR_INTERFACE::VESKAAPI;

namespace {

const std::string kCancelled = "000B00041019";
const std::string kBusy = "00080004106C";

long msSince(std::chrono::steady_clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
            .count());
}

// An entry written from another thread may have raw frame characters of the running receive
// appended to its line: entries are matched by their start.
bool tracedFrom(const Rig& rig, const std::string& head) {
    for (const auto& e : rig.traceEntries())
        if (e.compare(0, head.size(), head) == 0) return true;
    return false;
}

// The terminal has read the request (and acknowledged it): the till is waiting.
struct Signal {
    std::promise<void> p;
    std::future<void> f = p.get_future();
    void set() { p.set_value(); }
    bool wait(int ms = 5000) {
        return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    }
};

class Abort : public ::testing::TestWithParam<bool> {};

// While the till waits for the payment's answer: the abort request goes out at once, under its
// own header, and the payment ends with the terminal's final response, whatever its code.
TEST_P(Abort, WhileWaitingEndsWithTheTerminalsAnswer) {
    const bool ack = GetParam();
    Rig rig(ack);
    Signal waiting;
    rig.term.receiveRequest("F003").call([&] { waiting.set(); });
    rig.term.expect("IX", "F007");
    if (ack) rig.term.sendAck("F007");
    rig.term.respond("F003", kCancelled);
    auto& api = rig.open();
    rig.setWaits(3000, 500);
    std::string dc2, dc3 = "old";
    std::thread payment([&] { api.Payment(kSale, &dc2, &dc3); });
    ASSERT_TRUE(waiting.wait());
    std::string abortOut = "stale";
    const auto start = std::chrono::steady_clock::now();
    api.Abort("", &abortOut);
    EXPECT_LT(msSince(start), 500) << "the abort waited for the payment";
    payment.join();
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(abortOut, "");
    EXPECT_EQ(dc2, "000800041019");
    EXPECT_EQ(dc3, kCancelled);
    std::vector<std::string> expected = {rig.ix("F003", kSale), rig.ix("F007")};
    if (ack) expected.push_back(rig.ak("F003"));
    EXPECT_EQ(rig.sent(), expected);
    // The terminal's acknowledgement of the abort is not a stray frame.
    EXPECT_FALSE(rig.traced("CProcess::ReceiveAppli - Trame sans message ignoree : -4"));
}

// Too late: the card went through before the abort arrived. The till gets the approval.
TEST_P(Abort, AfterTheApprovalLeavesTheApproval) {
    const bool ack = GetParam();
    Rig rig(ack);
    Signal approved;
    rig.term.receiveRequest("F003").respond("F003", kApproved).call([&] { approved.set(); });
    rig.term.expect("IX", "F007");
    if (ack) rig.term.sendAck("F007");
    auto& api = rig.open();
    rig.setWaits(3000, 500);
    std::string dc2, dc3;
    std::thread payment([&] { api.Payment(kSale, &dc2, &dc3); });
    ASSERT_TRUE(approved.wait());
    std::string abortOut = "stale";
    api.Abort("", &abortOut);
    payment.join();
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(abortOut, "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
}

// From inside a display callback: the abort goes out, the display is answered, and the payment
// ends with the terminal's answer.
TEST_P(Abort, FromInsideACallback) {
    const bool ack = GetParam();
    Rig rig(ack);
    rig.term.receiveRequest("F003");
    rig.term.sendMessage("F005", "00120005Carte");
    if (ack) rig.term.expect("AK", "F005");
    rig.term.expect("IX", "F007");
    if (ack) rig.term.sendAck("F007");
    rig.term.expect("IX", "F005");
    if (ack) rig.term.sendAck("F005");
    rig.term.respond("F003", kCancelled);
    auto& api = rig.open();
    rig.setWaits(3000, 500);
    std::string abortOut = "stale";
    host().duringDisplay = [&] { api.Abort("", &abortOut); };
    std::string dc2, dc3;
    api.Payment(kSale, &dc2, &dc3);
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(abortOut, "");
    EXPECT_EQ(dc2, "000800041019");
    EXPECT_EQ(dc3, kCancelled);
}

INSTANTIATE_TEST_SUITE_P(BothDialogues, Abort, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Ack" : "Plain"; });

// An operation while another runs, from another thread, another object or a callback: refused
// at once with "106C", the line untouched, the running payment undisturbed.
enum class From { Thread, SecondObject, Callback };

class Overlap : public ::testing::TestWithParam<std::tuple<bool, From>> {};

TEST_P(Overlap, IsRefusedWith106CAndDisturbsNothing) {
    const bool ack = std::get<0>(GetParam());
    const From from = std::get<1>(GetParam());
    Rig rig(ack);
    Signal waiting, refused;
    rig.term.receiveRequest("F003").call([&] { waiting.set(); });
    if (from == From::Callback) {
        rig.term.request({"F005", "00120005Carte"});
    } else {
        rig.term.call([&] { refused.wait(); });
    }
    rig.term.respond("F003", kApproved);
    auto& api = rig.open();
    // A second object made before the payment: it shares the line.
    VESKAAPI* second =
        from == From::SecondObject ? static_cast<VESKAAPI*>(VESKA_ECR_INTERFACE::newAPI(1)) : &api;
    rig.setWaits(3000, 500);
    std::string odc2 = "old", odc3 = "old";
    auto other = [&] {
        const auto start = std::chrono::steady_clock::now();
        second->EchoTest("", &odc2, &odc3);
        EXPECT_LT(msSince(start), 100);
    };
    if (from == From::Callback) host().duringDisplay = other;
    std::string dc2, dc3;
    std::thread payment([&] { api.Payment(kSale, &dc2, &dc3); });
    if (from != From::Callback) {
        ASSERT_TRUE(waiting.wait());
        other();
        refused.set();
    }
    payment.join();
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(odc2, kBusy);
    EXPECT_EQ(odc3, "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    for (const auto& frame : rig.sent()) EXPECT_EQ(frame.find("F00F"), std::string::npos);
    EXPECT_TRUE(
        tracedFrom(rig, "VESKAAPI::isBusy - Opération impossible : TPE occupé - en cours : F003"));
    if (second != &api) VESKA_ECR_INTERFACE::delAPI(second);
}

std::string overlapName(const ::testing::TestParamInfo<std::tuple<bool, From>>& test) {
    static const char* const kFrom[] = {"Thread", "SecondObject", "Callback"};
    return std::string(std::get<0>(test.param) ? "Ack" : "Plain") +
           kFrom[static_cast<int>(std::get<1>(test.param))];
}

INSTANTIATE_TEST_SUITE_P(Callers, Overlap,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(From::Thread, From::SecondObject,
                                                              From::Callback)),
                         overlapName);

// Many threads at once: exactly one payment runs at a time, each gets its own answer or "106C".
TEST(Overlap, ManyThreadsEachGetTheirOwnAnswerOrBusy) {
    Rig rig(false);
    rig.term.receiveRequest("F003").pause(300).respond("F003", kApproved);
    auto& api = rig.open();
    rig.setWaits(3000, 500);
    std::vector<std::string> dc2(8), dc3(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < dc2.size(); ++i)
        threads.emplace_back([&, i] { api.Payment(kSale, &dc2[i], &dc3[i]); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(rig.finish(), "");
    int approved = 0;
    for (size_t i = 0; i < dc2.size(); ++i) {
        if (dc2[i] == "000800040000") {
            ++approved;
            EXPECT_EQ(dc3[i], kApproved);
        } else {
            EXPECT_EQ(dc2[i], kBusy);
            EXPECT_EQ(dc3[i], "");
        }
    }
    EXPECT_EQ(approved, 1);
}

// delAPI from another thread while a payment runs: it waits for the payment, which ends with the
// terminal's answer (no use of freed memory: the sanitizer build runs this too).
TEST(Delete, WaitsForTheOperationUnderWay) {
    Rig rig(true);
    Signal waiting;
    rig.term.receiveRequest("F003")
        .call([&] { waiting.set(); })
        .pause(400)
        .respond("F003", kApproved);
    rig.open();
    rig.setWaits(3000, 500);
    VESKAAPI* doomed = static_cast<VESKAAPI*>(VESKA_ECR_INTERFACE::newAPI(1));
    dialogue::RegisterHost(*doomed);
    std::string dc2, dc3;
    std::thread payment([&] { doomed->Payment(kSale, &dc2, &dc3); });
    ASSERT_TRUE(waiting.wait());
    VESKA_ECR_INTERFACE::delAPI(doomed);
    // The payment writes its outputs before it lets the process go: delAPI returned after them.
    EXPECT_EQ(dc2, "000800040000") << "delAPI did not wait for the payment";
    payment.join();
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kApproved);
    EXPECT_TRUE(
        tracedFrom(rig, "VESKAAPI::delAPI - Attente de la fin de l'operation en cours : F003"));
}

TEST(Delete, ACHandleOfADeletedObjectIsRefusedForEver) {
    Rig rig(false);
    rig.open();
    std::vector<VESKA_Handle*> gone;
    for (int i = 0; i < 20; ++i) {
        VESKA_Handle* h = VESKA_newAPI(1);
        ASSERT_NE(h, nullptr);
        for (VESKA_Handle* old : gone) EXPECT_NE(h, old) << "a handle was given out twice";
        ASSERT_EQ(VESKA_delAPI(h), VESKA_OK);
        gone.push_back(h);
    }
    VESKA_Handle* live = VESKA_newAPI(1);
    for (VESKA_Handle* old : gone) {
        int status = 0;
        EXPECT_EQ(VESKA_getAPIStatus(old, &status), VESKA_E_HANDLE);
        char* dc2 = nullptr;
        char* dc3 = nullptr;
        EXPECT_EQ(VESKA_call(old, VESKA_OP_ECHO_TEST, "", &dc2, &dc3), VESKA_E_HANDLE);
        EXPECT_EQ(VESKA_delAPI(old), VESKA_E_HANDLE);
    }
    EXPECT_EQ(VESKA_delAPI(live), VESKA_OK);
}

// Another till frozen while it holds the receive lock of its own device does not hold ours.
TEST(Locks, AnotherDevicesLockCostsNothing) {
    Rig rig(false);
    rig.term.serve("F00F", {}, kApproved);
    platform::NamedMutex theirs(platform::NamedMutex::ForDevice("ReceiveMutex", "/dev/ttyUSB7"));
    platform::NamedMutex theirSend(platform::NamedMutex::ForDevice("SendMutex", "/dev/ttyUSB7"));
    theirs.lock();
    theirSend.lock();
    auto& api = rig.open();
    std::string dc2, dc3;
    const auto start = std::chrono::steady_clock::now();
    api.EchoTest("", &dc2, &dc3);
    EXPECT_LT(msSince(start), 1000);
    theirs.unlock();
    theirSend.unlock();
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800040000");
}

// A lock of our own device held elsewhere: the wait is bounded by the operation's own wait and
// ends the exchange with "1068", naming the holder.
TEST(Locks, AHeldLockOfOurDeviceEndsTheExchangeInTime) {
    Rig rig(false);
    rig.term.expect("IX", "F00F");
    platform::NamedMutex held(platform::NamedMutex::ForDevice("ReceiveMutex", rig.term.path()));
    auto& api = rig.open();
    rig.setWaits(600, 300);
    held.lock();
    std::string dc2, dc3 = "old";
    const auto start = std::chrono::steady_clock::now();
    api.EchoTest("", &dc2, &dc3);
    const long took = msSince(start);
    held.unlock();
    EXPECT_EQ(rig.finish(), "");
    EXPECT_EQ(dc2, "000800041068");
    EXPECT_EQ(dc3, "");
    EXPECT_LT(took, 600 + 500);
    EXPECT_TRUE(rig.traced("CRS232::Attente du verrou depassee : ReceiveMutex - " +
                           rig.term.path() + " - pid " + std::to_string(getpid())));
}

}  // namespace
