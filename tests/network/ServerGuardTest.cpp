// Only the terminal speaks on the network, in the server role on loopback: a rogue client from
// another address (127.0.0.2) that sends an approval, stays silent or floods the till, before or
// during the terminal's connection, never answers for the terminal nor takes its place; a silent
// connection gives its place at the next operation; the till refuses to listen on the network
// without Allow, or with an Allow that names no address.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"
#include "tests/network/NetworkConfig.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/TcpEnd.h"
#include "tools/peer/TerminalPeer.h"
#include "veska_api.h"

namespace {

using peer::TcpEnd;
using peer::TerminalPeer;
using testing_support::EntriesStartingWith;

const std::string kTerminalsAnswer = TerminalPeer::result("0000") + "00140006TERMNL";
const std::string kRoguesAnswer = TerminalPeer::result("0000") + "00140006ROGUE!";

// A client of the till's port from the given loopback address; -1 when it cannot connect.
// Blocking connects when one: the kernel completes them whatever the till does.
int ConnectFrom(const char* source, int port, bool wait = true) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    struct sockaddr_in from {};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    struct sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&from), sizeof from) != 0 ||
        (connect(fd, reinterpret_cast<struct sockaddr*>(&to), sizeof to) != 0 && wait)) {
        close(fd);
        return -1;
    }
    return fd;
}

enum class Rogue { Approval, Silent, Flood };
enum class When { Before, During };

struct GuardCase {
    const char* name;
    Rogue rogue;
    When when;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

// What the rogue does; the sockets it leaves open are closed at the end of the test.
void Act(Rogue rogue, int port, std::vector<int>& fds) {
    const std::string approval = frame::Build("IX", "FFFF003" + kRoguesAnswer, false);
    switch (rogue) {
        case Rogue::Approval:
        case Rogue::Silent: {
            const int fd = ConnectFrom("127.0.0.2", port);
            ASSERT_GE(fd, 0);
            if (rogue == Rogue::Approval) peer::WriteAll(fd, approval);
            fds.push_back(fd);
            break;
        }
        case Rogue::Flood:
            for (int i = 0; i < 200; ++i) {
                const int fd = ConnectFrom("127.0.0.2", port, false);
                if (fd < 0) continue;
                (void)!send(fd, approval.data(), approval.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                fds.push_back(fd);
            }
            break;
    }
}

class ServerGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(ServerGuard, ThePaymentIsTheTerminals) {
    const GuardCase& c = GetParam();
    testing_support::Workspace ws;
    network::TcpConfig cfg;
    cfg.server = true;
    cfg.port = TcpEnd::FreePort();
    cfg.allow = "127.0.0.1";
    cfg.responseTimeoutS = 3;
    ws.writeConfig(network::TcpIni(cfg));
    auto* api = VESKA_ECR_INTERFACE::newAPI(1);
    ASSERT_EQ(api->getAPIStatus(), 0);

    // A flood fills the listener's queue, which the till empties only while an operation runs:
    // it comes right behind the terminal's connection, before the payment.
    const bool flood = c.rogue == Rogue::Flood;
    std::vector<int> rogueFds;
    if (c.when == When::Before && !flood) Act(c.rogue, cfg.port, rogueFds);
    TerminalPeer term(false, false,
                      std::make_unique<TcpEnd>(TcpEnd::Role::Connect, "127.0.0.1", cfg.port));
    ASSERT_TRUE(term.tcp()->establish(2000));
    if (c.when == When::Before && flood) Act(c.rogue, cfg.port, rogueFds);
    term.expect("IX", "F003");
    if (c.when == When::During) term.call([&] { Act(c.rogue, cfg.port, rogueFds); }).pause(200);
    term.sendMessage("F003", kTerminalsAnswer);
    term.start();

    std::string dc2, dc3;
    api->Payment("00040004 100", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(dc3, kTerminalsAnswer);
    EXPECT_EQ(term.finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);
    for (int fd : rogueFds) close(fd);

    const std::string trace = ws.traceText();
    // The rogue was turned away at once, and nothing it sent was read.
    EXPECT_FALSE(EntriesStartingWith(
                     trace, "CTCP::CTCP - Adresse non autorisee, connexion fermee : 127.0.0.2:")
                     .empty())
        << trace;
    EXPECT_TRUE(EntriesStartingWith(trace, "CTCP::CTCP - Connexion : 127.0.0.2").empty());
    EXPECT_EQ(trace.find("ROGUE"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Rogues, ServerGuard,
    ::testing::Values(GuardCase{"ApprovalBefore", Rogue::Approval, When::Before},
                      GuardCase{"ApprovalDuring", Rogue::Approval, When::During},
                      GuardCase{"SilentBefore", Rogue::Silent, When::Before},
                      GuardCase{"SilentDuring", Rogue::Silent, When::During},
                      GuardCase{"FloodBefore", Rogue::Flood, When::Before},
                      GuardCase{"FloodDuring", Rogue::Flood, When::During}),
    [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.name); });

// A connection from an allowed address that says nothing holds the place for one operation; at
// the next it is dropped and the terminal's connection taken.
TEST(ServerGuardSilence, ASilentConnectionGivesItsPlaceAtTheNextOperation) {
    testing_support::Workspace ws;
    network::TcpConfig cfg;
    cfg.server = true;
    cfg.port = TcpEnd::FreePort();
    cfg.allow = "127.0.0.1";
    cfg.responseTimeoutS = 1;
    cfg.firstFrameTimeoutS = 1;
    ws.writeConfig(network::TcpIni(cfg));
    auto* api = VESKA_ECR_INTERFACE::newAPI(1);
    ASSERT_EQ(api->getAPIStatus(), 0);
    const int silent = ConnectFrom("127.0.0.1", cfg.port);
    ASSERT_GE(silent, 0);
    std::string dc2, dc3;
    api->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(dc2, "00080004106B");

    TerminalPeer term(false, false,
                      std::make_unique<TcpEnd>(TcpEnd::Role::Connect, "127.0.0.1", cfg.port));
    ASSERT_TRUE(term.tcp()->establish(2000));
    term.serve(VeskaConsts::FunctionIDs::EchoTest, {}, TerminalPeer::result("0000"));
    term.start();
    api->EchoTest("", &dc2, &dc3);
    EXPECT_EQ(dc2, "000800040000");
    EXPECT_EQ(term.finish(), "");
    VESKA_ECR_INTERFACE::delAPI(api);
    close(silent);
    EXPECT_EQ(
        EntriesStartingWith(ws.traceText(), "CTCP::CTCP - Connexion muette fermee : 127.0.0.1:")
            .size(),
        1u)
        << ws.traceText();
}

// Listening on the network needs Allow, and an Allow that names addresses: otherwise nothing
// listens, and the trace says why.
TEST(ServerGuardListen, IsRefusedWithoutAUsableAllow) {
    const struct {
        const char* listen;
        const char* allow;
        const char* traced;
    } cases[] = {
        {"0.0.0.0", "", "CTCP - Ecoute refusee, Listen hors boucle locale sans Allow : 0.0.0.0:"},
        {"127.0.0.1", "127.0.0.1, the terminal", "CTCP - Allow invalide : the terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listen);
        testing_support::Workspace ws;
        network::TcpConfig cfg;
        cfg.server = true;
        cfg.port = TcpEnd::FreePort();
        cfg.listen = c.listen;
        cfg.allow = c.allow;
        ws.writeConfig(network::TcpIni(cfg));
        auto* api = VESKA_ECR_INTERFACE::newAPI(1);
        EXPECT_NE(ws.traceText().find(c.traced), std::string::npos) << ws.traceText();
        EXPECT_LT(ConnectFrom("127.0.0.1", cfg.port), 0) << "something listens";
        std::string dc2, dc3;
        api->EchoTest("", &dc2, &dc3);
        EXPECT_EQ(dc2, "000800041068");
        VESKA_ECR_INTERFACE::delAPI(api);
    }
}

}  // namespace
