// The network's own faults, through the public API: for each, what the till reports, within
// what time, what the trace says, and that the next operation succeeds once the terminal is
// back (on the same API object: the line reconnects by itself).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/network/NetworkConfig.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

using peer::TcpEnd;
using peer::TerminalPeer;
using testing_support::EntriesStartingWith;
using testing_support::Workspace;
using VESKA_ECR_INTERFACE::API_Interface;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kEcho = "F00F";
// Scheduling and the tests running side by side.
constexpr int kSlackMs = 1000;
// A response time-out long enough that an operation ended by a drop is told from one that
// waited it out.
constexpr int kResponseS = 5;

// A listening socket whose accept queue is full: connects to it time out.
struct FullQueue {
    int listener = -1;
    int filler = -1;
    int port = 0;
    FullQueue() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 0);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~FullQueue() {
        close(filler);
        close(listener);
    }
};

// One fault: the set-up before newAPI (configuration and terminal), what the first EchoTest
// must report and in what time, a trace entry that must be there, and the terminal that serves
// the second EchoTest.
struct Row {
    const char* name;
    bool server;
    bool ack;
    const char* code;
    int minMs;
    int maxMs;
    const char* traced;  // start of an entry, "%E" standing for the endpoint
};

class Rig {
  public:
    explicit Rig(const Row& row) : row_(row) {
        cfg.server = row.server;
        cfg.ack = row.ack ? 1 : 0;
        cfg.responseTimeoutS = kResponseS;
        cfg.ackTimeoutS = kResponseS;
    }
    ~Rig() {
        if (term) term->finish(2000);
        if (api) VESKA_ECR_INTERFACE::delAPI(api);
    }

    // A terminal for the till to reach: listening (client role) or connecting (server role).
    TerminalPeer& newTerminal() {
        if (term) term->finish(2000);
        term.reset();
        std::unique_ptr<TcpEnd> end;
        if (cfg.server) {
            end = std::make_unique<TcpEnd>(TcpEnd::Role::Connect, "127.0.0.1", cfg.port);
        } else {
            end = std::make_unique<TcpEnd>(TcpEnd::Role::Listen, "127.0.0.1", cfg.port);
            cfg.port = end->port();
        }
        term = std::make_unique<TerminalPeer>(row_.ack, false, std::move(end));
        return *term;
    }
    std::string endpoint() const {
        return (cfg.server ? cfg.listen : cfg.host) + ":" + std::to_string(cfg.port);
    }
    void open() {
        if (cfg.server && cfg.port == 0) cfg.port = TcpEnd::FreePort();
        ws.writeConfig(network::TcpIni(cfg));
        api = VESKA_ECR_INTERFACE::newAPI(1);
        ASSERT_EQ(api->getAPIStatus(), 0);
    }
    // EchoTest; returns its result item and how long it took.
    std::string echo(double* tookMs = nullptr) {
        std::string dc2 = "old", dc3 = "old";
        const auto start = Clock::now();
        api->EchoTest("", &dc2, &dc3);
        if (tookMs)
            *tookMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return dc2;
    }
    std::string trace() const { return ws.traceText(); }

    Workspace ws;
    network::TcpConfig cfg;
    std::unique_ptr<TerminalPeer> term;
    API_Interface* api = nullptr;

  private:
    const Row& row_;
};

struct Fault {
    Row row;
    // Before newAPI; the terminal, when there is one, is started after newAPI.
    std::function<void(Rig&)> arrange;
};

// Lines written while the port is made carry no prefix yet: the trace mode is set after it.
bool Traced(const std::string& trace, const std::string& head) {
    return !EntriesStartingWith(trace, head).empty() ||
           !EntriesStartingWith(trace, "CTCP::" + head).empty();
}

std::string item(const std::string& code) {
    return "00080004" + code;
}

void servesEcho(TerminalPeer& t) {
    t.serve(kEcho, {}, TerminalPeer::result("0000"));
}

// What the terminal does with the first EchoTest request, after taking (and acknowledging) it.
void takeRequest(TerminalPeer& t) {
    t.receiveRequest(kEcho);
}

const int kRespMs = kResponseS * 1000;

// clang-format off
const Fault kFaults[] = {
    {{"Refused", false, false, "1068", 0, 1000 + kSlackMs, "CTCP - Connexion refusee : %E"},
     [](Rig& r) { r.cfg.port = TcpEnd::FreePort(); }},
    {{"UnknownName", false, false, "1068", 0, 2 * kSlackMs, "CTCP - Nom inconnu : no-such-terminal.invalid:8888 - "},
     [](Rig& r) { r.cfg.host = "no-such-terminal.invalid"; r.cfg.port = 8888; }},
    {{"ConnectTimeOut", false, false, "1068", 1000, 1000 + kSlackMs, "CTCP - Delai de connexion depasse : %E"},
     nullptr},  // arranged in the test: the full queue must outlive the arrangement
    {{"DropDuringTheWait", false, false, "1068", 0, kSlackMs, "CTCP - Connexion perdue : %E"},
     [](Rig& r) { auto& t = r.newTerminal(); takeRequest(t); t.pause(100).hangUp(); }},
    {{"DropDuringTheWaitAcknowledged", false, true, "1068", 0, kSlackMs, "CTCP - Connexion perdue : %E"},
     [](Rig& r) { auto& t = r.newTerminal(); takeRequest(t); t.pause(100).hangUp(); }},
    {{"DropBeforeTheAcknowledgement", false, true, "1068", 0, kSlackMs, "CTCP - Connexion perdue : %E"},
     [](Rig& r) { auto& t = r.newTerminal(); t.expect("IX", kEcho).hangUp(); }},
    {{"ResetMidFrame", false, false, "1068", 0, kSlackMs, "CTCP - Connexion perdue : %E"},
     [](Rig& r) {
         auto& t = r.newTerminal();
         takeRequest(t);
         t.sendRaw(std::string("DLEDLEDLEDLEDLEIX0040FFF") + kEcho).pause(50).reset();
     }},
    {{"Stall", false, false, "106B", kRespMs, kRespMs + kSlackMs, "CTCP - Connexion : %E"},
     [](Rig& r) { auto& t = r.newTerminal(); t.expect("IX", kEcho).expectSilence(kRespMs + 200); }},
    {{"ServerWithoutTerminal", true, false, "1068", 1000, 1000 + kSlackMs, "CTCP - Aucun terminal connecte : %E"},
     [](Rig&) {}},
    {{"ServerDropDuringTheWait", true, false, "1068", 0, kSlackMs, "CTCP - Connexion perdue : %E"},
     [](Rig& r) { r.cfg.port = TcpEnd::FreePort(); auto& t = r.newTerminal(); takeRequest(t); t.hangUp(); }},
};
// clang-format on

class NetworkFaults : public ::testing::TestWithParam<const Fault*> {};

TEST_P(NetworkFaults, EndsInTimeAndTheNextOperationReconnects) {
    const Fault& f = *GetParam();
    Rig rig(f.row);
    std::unique_ptr<FullQueue> full;
    if (f.arrange) {
        f.arrange(rig);
    } else {
        full = std::make_unique<FullQueue>();
        rig.cfg.port = full->port;
    }
    rig.open();
    if (rig.term) rig.term->start();

    double tookMs = 0;
    EXPECT_EQ(rig.echo(&tookMs), item(f.row.code));
    EXPECT_GE(tookMs, f.row.minMs);
    EXPECT_LE(tookMs, f.row.maxMs);
    std::string traced = f.row.traced;
    if (size_t at = traced.find("%E"); at != std::string::npos)
        traced.replace(at, 2, rig.endpoint());
    EXPECT_TRUE(Traced(rig.trace(), traced)) << traced << "\n" << rig.trace();
    if (rig.term) {
        EXPECT_EQ(rig.term->finish(kRespMs + 2000), "");
    }

    // The terminal comes back where the configuration says.
    full.reset();
    if (rig.cfg.host != "127.0.0.1") return;  // a name that never resolves stays unreachable
    servesEcho(rig.newTerminal());
    rig.term->start();
    EXPECT_EQ(rig.echo(), item("0000"));
    EXPECT_EQ(rig.term->finish(), "");
    if (!f.row.server) {
        EXPECT_TRUE(Traced(rig.trace(), "CTCP - Reconnexion : " + rig.endpoint()));
    }
}

std::vector<const Fault*> allFaults() {
    std::vector<const Fault*> out;
    for (const Fault& f : kFaults) out.push_back(&f);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, NetworkFaults, ::testing::ValuesIn(allFaults()),
                         [](const ::testing::TestParamInfo<const Fault*>& test) {
                             return std::string(test.param->row.name);
                         });

// Server role: a second terminal is turned away while the first one is connected, and the
// first one's dialogue goes on.
TEST(NetworkServer, ASecondTerminalIsRefused) {
    Row row{"SecondTerminal", true, false, "0000", 0, 0, ""};
    Rig rig(row);
    rig.cfg.port = TcpEnd::FreePort();
    auto& t = rig.newTerminal();
    rig.open();
    ASSERT_TRUE(t.tcp()->establish(2000));
    servesEcho(t);
    TcpEnd second(TcpEnd::Role::Connect, "127.0.0.1", rig.cfg.port);
    ASSERT_TRUE(second.establish(2000));  // the kernel completes it; the till turns it away
    t.start();
    EXPECT_EQ(rig.echo(), item("0000"));
    EXPECT_EQ(t.finish(), "");
    // Turned away: the second terminal reads the end of its connection.
    EXPECT_EQ(peer::DrainLine(second.fd(), 300), "");
    char c;
    EXPECT_EQ(recv(second.fd(), &c, 1, MSG_DONTWAIT), 0);
    EXPECT_EQ(
        EntriesStartingWith(rig.trace(), "CTCP::CTCP - Second terminal refuse : 127.0.0.1:").size(),
        1u);
}

// Server role: a terminal that dropped between operations connects again and is taken.
TEST(NetworkServer, ANewConnectionReplacesOneThatDropped) {
    Row row{"Replace", true, false, "0000", 0, 0, ""};
    Rig rig(row);
    rig.cfg.port = TcpEnd::FreePort();
    servesEcho(rig.newTerminal());
    rig.term->hangUp();
    rig.open();
    rig.term->start();
    EXPECT_EQ(rig.echo(), item("0000"));
    EXPECT_EQ(rig.term->finish(), "");
    servesEcho(rig.newTerminal());
    rig.term->start();
    EXPECT_EQ(rig.echo(), item("0000"));
    EXPECT_EQ(rig.term->finish(), "");
    EXPECT_EQ(EntriesStartingWith(rig.trace(), "CTCP::CTCP - Connexion : 127.0.0.1:").size(), 2u);
    EXPECT_FALSE(Traced(rig.trace(), "CTCP - Second terminal refuse"));
}

}  // namespace
