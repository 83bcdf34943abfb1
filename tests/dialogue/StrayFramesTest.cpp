// Whatever comes before the terminal's intact final response, the sale gets exactly that
// response: each kind of frame that is not its answer, noise, a damaged copy of the final, a
// repeat of the last final, the late final of the sale before. Both dialogues, on a pty and on a
// TCP connection: the host's outputs, the journal's entry, and the request written once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/FrameFormat.h"
#include "message/CPostProcess.h"
#include "tests/dialogue/Rig.h"
#include "tests/journal/JournalFile.h"
#include "tests/network/NetworkConfig.h"
#include "tests/support/IniWriter.h"
#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using dialogue::Frame;
using peer::TerminalPeer;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

// Two sales told apart by their amounts, each answered with its amount and a receipt number.
const std::string kFirstSale = "000400041111";
const std::string kSecondSale = "000400042222";
const std::string kFirstFinal = "000B00040000" + kFirstSale + "00140003AAA";
const std::string kSecondFinal = "000B00040000" + kSecondSale + "00140003BBB";

// What comes before the sale that is checked.
enum class Before {
    Nothing,
    AnsweredSale,  // a sale answered and acknowledged
    SilentSale,    // a sale left without an answer: its wait runs out
};

struct Line {
    bool ack;
    bool tcp;
};

struct Stray {
    const char* name;
    bool crc;
    bool plainToo;  // false: the case exists in the acknowledged dialogue only
    Before before;
    // What the terminal sends after taking (and acknowledging) the request, then its final
    // response with header hdr ("FFF" or "FF1"), and the register's answer to it.
    std::function<void(TerminalPeer&, const Line&, const std::string& hdr)> play;
};

// The final of the sale that is checked, as a well-behaved terminal sends it.
void final(TerminalPeer& t, const Line& line) {
    t.sendMessage("F003", kSecondFinal);
    if (line.ack) t.expect("AK", "F003");
}

std::string noise(size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

const Stray kStrays[] = {
    {"NakWithData", false, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string&) {
         t.sendFrame("NK", "F01F0036666");
         final(t, l);
     }},
    {"OtWithData", false, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string& hdr) {
         t.sendFrame("OT", hdr + "F003");
         final(t, l);
     }},
    {"UnknownType", false, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string& hdr) {
         t.sendFrame("ZZ", hdr + "F003" + kSecondFinal);
         final(t, l);
     }},
    {"ShortMessage", false, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string&) {
         t.sendFrame("IX", "FF1F0");
         final(t, l);
     }},
    {"AnotherFunction", false, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string&) {
         t.sendMessage("F009", kSecondFinal);
         final(t, l);
     }},
    {"FramesWithoutMessage", false, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string&) {
         for (int i = 0; i < 12; ++i) t.sendFrame(i % 3 == 0 ? "AK" : i % 3 == 1 ? "NK" : "OT", "");
         final(t, l);
     }},
    // Nine short bursts of noise, 200 ms apart.
    {"NoiseBursts", false, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string&) {
         for (int i = 0; i < 9; ++i) t.sendRaw(noise(24)).pause(200);
         final(t, l);
     }},
    {"OneLongBurst", false, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string&) {
         t.sendRaw(noise(18500));
         final(t, l);
     }},
    // A final with a bad trailer: the acknowledged dialogue asks for it again and takes the
    // intact copy (attempt 2); the plain one skips it and takes the intact one behind it.
    {"DamagedFinal", true, true, Before::Nothing,
     [](TerminalPeer& t, const Line& l, const std::string& hdr) {
         std::string damaged = frame::Build("IX", hdr + "F003" + kSecondFinal, true);
         damaged.back() = damaged.back() == '0' ? '1' : '0';
         t.sendRaw(damaged);
         if (l.ack) {
             t.expect("NK", "F003");
             t.sendFrame("IX", "FF2F003" + kSecondFinal).expect("AK", "F003");
         } else {
             t.pause(300);
             final(t, l);
         }
     }},
    // The terminal missed the register's "AK" of the sale before and sends that final again
    // (attempt 2) after this sale's request: acknowledged again, not taken.
    {"RepeatOfTheLastFinal", false, false, Before::AnsweredSale,
     [](TerminalPeer& t, const Line& l, const std::string&) {
         t.sendFrame("IX", "FF2F003" + kFirstFinal).expect("AK", "F003");
         final(t, l);
     }},
    // The sale before ran out of time; its final comes now.
    {"LateFinalOfTheSaleBefore", false, true, Before::SilentSale,
     [](TerminalPeer& t, const Line& l, const std::string& hdr) {
         t.sendFrame("IX", hdr + "F003" + kFirstFinal);
         if (l.ack) t.expect("AK", "F003");
         final(t, l);
     }},
};

struct Case {
    const Stray* stray;
    Line line;
};

std::string caseName(const Case& c) {
    return std::string(c.stray->name) + (c.line.ack ? "_Acknowledged" : "_Plain") +
           (c.line.tcp ? "_Tcp" : "");
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << caseName(c);
}

std::unique_ptr<TerminalPeer> newTerminal(const Line& line, bool crc) {
    if (!line.tcp) return std::make_unique<TerminalPeer>(line.ack, crc);
    return std::make_unique<TerminalPeer>(
        line.ack, crc, std::make_unique<peer::TcpEnd>(peer::TcpEnd::Role::Listen, "127.0.0.1", 0));
}

void configure(testing_support::Workspace& ws, const TerminalPeer& term, const Line& line,
               bool crc) {
    if (term.tcp() != nullptr) {
        network::TcpConfig cfg;
        cfg.port = term.tcp()->port();
        cfg.ack = line.ack ? 1 : 0;
        cfg.crc = crc ? 1 : 0;
        cfg.responseTimeoutS = 4;
        ws.writeConfig(network::TcpIni(cfg));
        return;
    }
    testing_support::IniOptions ini;
    ini.device = term.path();
    ini.ack = line.ack ? 1 : 0;
    ini.crc = crc ? 1 : 0;
    ini.trnsTimeout = 4;
    ws.writeConfig(testing_support::IniText(ini));
}

double threadCpuMs() {
    struct rusage ru {};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

class StrayFrames : public ::testing::TestWithParam<Case> {};

TEST_P(StrayFrames, TheSaleGetsExactlyTheTerminalsFinal) {
    const Case c = GetParam();
    const Line& line = c.line;
    const std::string hdr = line.ack ? "FF1" : "FFF";
    testing_support::Workspace ws;
    auto term = newTerminal(line, c.stray->crc);
    configure(ws, *term, line, c.stray->crc);
    if (c.stray->before == Before::AnsweredSale) {
        term->receiveRequest("F003").respond("F003", kFirstFinal);
    } else if (c.stray->before == Before::SilentSale) {
        term->receiveRequest("F003");
    }
    term->receiveRequest("F003");
    c.stray->play(*term, line, hdr);
    term->expectSilence(100);
    term->start();

    API_Interface* api = VESKA_ECR_INTERFACE::newAPI(1);
    ASSERT_EQ(api->getAPIStatus(), 0);
    std::string dc2, dc3;
    if (c.stray->before != Before::Nothing) {
        // The sale before; the one left without an answer waits a short time only.
        if (c.stray->before == Before::SilentSale) g_postProcess->curTrnsTimeout = 500;
        api->Payment(kFirstSale, &dc2, &dc3);
        EXPECT_EQ(dc2, c.stray->before == Before::SilentSale ? "00080004106B" : "000800040000");
        g_postProcess->curTrnsTimeout = 4000;
    }
    const double cpuBefore = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    api->Payment(kSecondSale, &dc2, &dc3);
    const double tookMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // What is skipped costs what reading it costs: the wait sleeps in poll() meanwhile.
    EXPECT_LE(threadCpuMs() - cpuBefore, 100 + 0.2 * tookMs) << "the sale spun while it waited";
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kSecondFinal);
    EXPECT_EQ(term->finish(), "");

    // The second sale's request went out once, as attempt 1.
    int requests = 0;
    for (const auto& f : term->frames())
        if (f.type == "IX" && f.data.find(kSecondSale) != std::string::npos) {
            ++requests;
            EXPECT_EQ(f.data, hdr + "F003" + kSecondSale);
        }
    EXPECT_EQ(requests, 1);

    journal_test::JournalFile db(journal_test::kDefaultPath);
    ASSERT_TRUE(db.ok());
    const auto rows =
        db.query("SELECT result, source, response, resolution FROM operation ORDER BY id");
    ASSERT_EQ(rows.size(), c.stray->before == Before::Nothing ? 1u : 2u);
    const auto& last = rows.back();
    EXPECT_EQ(last.at("result"), "0000");
    EXPECT_EQ(last.at("source"), "terminal");
    EXPECT_EQ(last.at("response"), kSecondFinal);
    if (c.stray->before == Before::SilentSale) {
        // The sale before keeps what its host was told, and is settled from its late final.
        EXPECT_EQ(rows[0].at("result"), "106B");
        EXPECT_EQ(rows[0].at("response"), kFirstFinal);
        EXPECT_EQ(rows[0].at("resolution"), "late answer from the terminal: 0000");
    }
    VESKA_ECR_INTERFACE::delAPI(api);
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const Stray& s : kStrays)
        for (bool ack : {false, true})
            for (bool tcp : {false, true})
                if (ack || s.plainToo) cases.push_back({&s, {ack, tcp}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BeforeTheFinal, StrayFrames, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             return caseName(test.param);
                         });

}  // namespace
