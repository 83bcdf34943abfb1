// Several terminals in one process, each on its own line: operations run at the same time, each
// request reaches its own terminal and each result is its own, through the modern interface, the
// C interface and the binary one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/sessions/Lanes.h"
#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "tools/trace/TraceParser.h"
#include "tracing/BaseDirectory.h"
#include "veska/Terminal.h"
#include "veska_api.h"
#include "veska_api_c.h"

using sessions_test::Amount;
using sessions_test::Item;
using sessions_test::LaneMark;
using sessions_test::Lanes;
using testing_support::Workspace;

namespace {

// Amount prints the payment index with three digits, so 0 to 11 gives suffixes 000 to 011 and the
// amounts of a lane stay distinct and of equal length.
constexpr int kPayments = 12;

// What one lane's thread saw: the codes and the marks of its results, the displays it got.
struct Seen {
    // Entry k of a vector belongs to payment k, since a lane runs its payments one after the
    // other. Lanes share no Seen, which is why the threads append without a lock.
    std::vector<std::string> codes, marks, displays;
};

// Whole vectors are compared, so a missing, repeated or reordered entry fails just as a result
// from another lane does. Call it only after the lane threads are joined, because it reads what
// they wrote.
void expectOwnResults(const Lanes& lanes, const std::vector<Seen>& seen, int payments) {
    for (size_t i = 0; i < lanes.size(); ++i) {
        SCOPED_TRACE(LaneMark(i));
        EXPECT_EQ(seen[i].codes, std::vector<std::string>(static_cast<size_t>(payments), "0000"));
        EXPECT_EQ(seen[i].marks,
                  std::vector<std::string>(static_cast<size_t>(payments), LaneMark(i)));
        EXPECT_EQ(seen[i].displays,
                  std::vector<std::string>(static_cast<size_t>(payments), LaneMark(i)));
        // Rebuilt with the same Amount the threads used: lane 3, payment 5 is "703005". An amount
        // that reached the wrong terminal breaks the comparison for both lanes.
        std::vector<std::string> expected;
        for (int k = 0; k < payments; ++k) expected.push_back(Amount(i, k));
        EXPECT_EQ(lanes.amountsReceived(i), expected);
    }
}

// In the trace file the lanes share, every line that names a lane's payment (its amount, its
// start) bears that lane's name, and veska-trace reads each lane's payments back on their own.
void expectTraceNamesEachLane(const std::string& text, size_t count, int payments) {
    std::vector<int> starts(count, 0);
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        // Steps over the two characters of "\r\n". For a last line without them, end is the text's
        // size, so from lands past it and the loop stops.
        from = end + 2;
        for (size_t i = 0; i < count; ++i) {
            // The closing bracket matters with 16 lanes: a bare "lane1" would also be found in
            // lines of "lane10" to "lane15".
            const std::string tag = " - [" + LaneMark(i) + "] ";
            const bool tagged = line.find(tag) != std::string::npos;
            if (tagged && line.find("Payment - Debut") != std::string::npos) ++starts[i];
            for (int k = 0; k < payments; ++k)
                if (line.find(Item("0004", Amount(i, k))) != std::string::npos) {
                    // Lane 3, payment 5 is looked for as "00040006703005": tag, four-digit length,
                    // value. Only lines holding such an item must bear the lane's name; other
                    // lines may be untagged.
                    EXPECT_TRUE(tagged) << line;
                }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(starts[i], payments) << LaneMark(i);
        const trace::Day day = trace::ParseTrace(text, "", LaneMark(i));
        // Fatal because the loop below means nothing on a wrong count. It returns from this helper
        // only, and the remaining lanes are then not looked at.
        ASSERT_EQ(day.operations.size(), static_cast<size_t>(payments)) << LaneMark(i);
        for (const trace::Operation& op : day.operations) EXPECT_EQ(op.name, "Payment");
    }
}

class ModernLanes : public ::testing::TestWithParam<size_t> {};

TEST_P(ModernLanes, PayAtOnceEachOnItsOwnLine) {
    Workspace ws;
    Lanes lanes(ws, GetParam(), kPayments);
    std::vector<std::unique_ptr<veska::Terminal>> terminals;
    std::vector<Seen> seen(lanes.size());
    for (size_t i = 0; i < lanes.size(); ++i) {
        auto t = std::make_unique<veska::Terminal>();
        // This name is what ties trace lines to the lane: expectTraceNamesEachLane searches for
        // the same LaneMark in brackets.
        t->setName(LaneMark(i));
        veska::Directories d;
        // The working folder is common to the lanes while the config folder is not: port 1 leads
        // each terminal to its own pty, yet the trace can be read back as one text from ws.
        d.working = ws.dir();
        d.config = lanes[i].configDir + "/Config";
        ASSERT_TRUE(t->open(1, d));
        // The index is captured by value because the callback outlives this loop pass. The
        // reference to seen holds since the vector was given its full size beforehand and outlives
        // the payments.
        t->events().display = [&seen, i](const veska::Container& dc) {
            seen[i].displays.push_back(dc.value("0020"));
        };
        terminals.push_back(std::move(t));
    }
    lanes.start();
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < lanes.size(); ++i)
        threads.emplace_back([&, i] {
            // All lanes start together, so that their dialogues overlap.
            ++ready;
            while (ready.load() < static_cast<int>(lanes.size())) std::this_thread::yield();
            for (int k = 0; k < kPayments; ++k) {
                veska::Result r =
                    terminals[i]->payment(veska::Container().add("0004", Amount(i, k)));
                seen[i].codes.push_back(r.code());
                seen[i].marks.push_back(r.response().value("0010"));
            }
        });
    // Joining first makes the results complete and visible to this thread before they are
    // compared, and lets the scripted dialogues run to their end before finish() is asked for
    // their outcome.
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < lanes.size(); ++i) EXPECT_EQ(lanes[i].peer.finish(), "") << LaneMark(i);
    expectOwnResults(lanes, seen, kPayments);
    expectTraceNamesEachLane(ws.traceText(), lanes.size(), kPayments);
}

// Two lanes are the smallest case in which results can be swapped; sixteen bring in two-digit lane
// names, where one name is the beginning of another.
INSTANTIATE_TEST_SUITE_P(Counts, ModernLanes, ::testing::Values(2, 16),
                         [](const auto& test) { return std::to_string(test.param) + "Lanes"; });

// The C terminals, each opened in a working directory of its own.
TEST(CLanes, SixteenPayAtOnceEachOnItsOwnLine) {
    Workspace ws;
    Lanes lanes(ws, 16, kPayments);
    std::vector<VESKA_Terminal*> terminals;
    std::vector<Seen> seen(lanes.size());
    for (size_t i = 0; i < lanes.size(); ++i) {
        int configured = 0;
        // Takes the lane's folder itself, not its Config subfolder as the modern test does; the
        // ini file lies in Config beneath it.
        VESKA_Terminal* t = VESKA_terminalOpenIn(1, lanes[i].configDir.c_str(), &configured);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(configured, 1);
        // Value initialisation leaves the callbacks that are not set below null.
        VESKA_TerminalEvents events{};
        // Becomes a plain function pointer, so it can capture nothing; the lane's Seen comes in
        // through user. The text is built from pointer and size, without relying on a terminating
        // null.
        events.display = [](void* user, const char* dc, size_t size) {
            veska::Container c;
            veska::Container::tryParse(std::string(dc, size), &c);
            static_cast<Seen*>(user)->displays.push_back(c.value("0020"));
        };
        // The address of the vector's element is handed over, so seen must not be resized while
        // the terminal is in use.
        ASSERT_EQ(VESKA_terminalSetEvents(t, &events, &seen[i]), VESKA_OK);
        terminals.push_back(t);
    }
    lanes.start();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < lanes.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < kPayments; ++k) {
                const std::string request = Item("0004", Amount(i, k));
                // Room for a four-character code such as "0000" and its terminating null.
                char code[5];
                char* response = nullptr;
                // In a thread's lambda a failed ASSERT ends that lambda only. The other lanes go
                // on, and this lane's short vectors then fail in expectOwnResults too.
                ASSERT_EQ(VESKA_terminalRun(terminals[i], VESKA_OP_PAYMENT, request.data(),
                                            request.size(), code, nullptr, nullptr, &response),
                          VESKA_OK);
                veska::Container c;
                veska::Container::tryParse(response != nullptr ? response : "", &c);
                // The response is the caller's to release, once per run, and only after it has
                // been parsed into the container.
                VESKA_freeString(response);
                seen[i].codes.push_back(code);
                seen[i].marks.push_back(c.value("0010"));
            }
        });
    for (auto& t : threads) t.join();
    for (VESKA_Terminal* t : terminals) VESKA_terminalClose(t);
    for (size_t i = 0; i < lanes.size(); ++i) EXPECT_EQ(lanes[i].peer.finish(), "") << LaneMark(i);
    expectOwnResults(lanes, seen, kPayments);
}

// A configuration whose ports 1 and 2 lead to two lanes' lines.
std::string twoPorts(Lanes& lanes) {
    testing_support::IniOptions ini;
    ini.device = lanes[0].peer.path();
    // Port 1 comes from the device option and port 2 from this added line, so one ini file serves
    // both objects. The lanes' own folders, where each peer is port 1, play no part in this test.
    return testing_support::IniText(ini) + "COM2 = " + lanes[1].peer.path() + "\n";
}

// Binary objects for two ports each reach their own terminal, at the same time.
TEST(BinaryLanes, TwoPortsReachTheirOwnTerminals) {
    Workspace ws;
    // The current directory's Config/, whatever folders an earlier test of the process opened.
    tracing::SetBaseDirectory("");
    tracing::SetFolders({});
    Lanes lanes(ws, 2, kPayments);
    ws.writeConfig(twoPorts(lanes));
    auto* one = VESKA_ECR_INTERFACE::newAPI(1);
    auto* two = VESKA_ECR_INTERFACE::newAPI(2);
    ASSERT_EQ(one->getAPIStatus(), 0);
    ASSERT_EQ(two->getAPIStatus(), 0);
    std::vector<Seen> seen(2);
    lanes.start();
    std::vector<std::thread> threads;
    VESKA_ECR_INTERFACE::API_Interface* apis[] = {one, two};
    for (size_t i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < kPayments; ++k) {
                std::string dc2, dc3;
                apis[i]->Payment(Item("0004", Amount(i, k)), &dc2, &dc3);
                veska::Container response;
                veska::Container::tryParse(dc3, &response);
                // A well-formed dc2 is one item of 12 characters: "000800040000" is tag 0008,
                // length 0004 and value "0000", which starts at offset 8. Any other size is kept
                // whole, so that the failed comparison shows what came back.
                seen[i].codes.push_back(dc2.size() == 12 ? dc2.substr(8) : dc2);
                seen[i].marks.push_back(response.value("0010"));
                seen[i].displays.push_back(LaneMark(i));  // the binary test sets no display
            }
        });
    for (auto& t : threads) t.join();
    // The objects are deleted only once both threads are joined, as the threads call Payment
    // through these same pointers.
    VESKA_ECR_INTERFACE::delAPI(one);
    VESKA_ECR_INTERFACE::delAPI(two);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(lanes[i].peer.finish(), "") << LaneMark(i);
    expectOwnResults(lanes, seen, kPayments);
}

}  // namespace
