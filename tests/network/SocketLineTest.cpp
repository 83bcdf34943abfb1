// The socket line on loopback: connecting and its failures, reading and writing frames' bytes,
// a closed or reset peer seen at once, purging, and the socket options it promises.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/LineFactory.h"
#include "platform/SocketLine.h"
#include "platform/SocketListener.h"
#include "tools/peer/FrameIO.h"
#include "tools/peer/TcpEnd.h"

using peer::TcpEnd;
using platform::SocketFailure;
using platform::SocketLine;
using platform::SocketListener;

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds on the steady clock, so a change of the system time cannot upset the
// bounds checked below.
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The result of getsockopt is not checked: v starts at 0, so a failed call reads as an option that
// is off and fails the checks for 1 or for more than 0.
int option(int fd, int level, int name) {
    int v = 0;
    socklen_t len = sizeof v;
    getsockopt(fd, level, name, &v, &len);
    return v;
}

// A connected pair: the line on the till's side, the terminal's end on the other.
struct Pair {
    TcpEnd term{TcpEnd::Role::Listen};
    std::unique_ptr<SocketLine> line;
    Pair() {
        SocketFailure f;
        // Both ends run on one thread: the kernel completes the handshake on the listening socket,
        // so Connect returns before establish has been called on the terminal's end.
        line = SocketLine::Connect("127.0.0.1", term.port(), 1000, f);
        // EXPECT, since a fatal ASSERT returns from its function and cannot be used in a
        // constructor. After a failed connect the test body still runs, with line null.
        EXPECT_TRUE(line) << f.reason;
        EXPECT_TRUE(term.establish(1000));
    }
};

TEST(SocketLine, ConnectsWithKeepAliveAndWithoutNagle) {
    Pair p;
    ASSERT_TRUE(p.line && p.line->isOpen());
    const int fd = static_cast<int>(p.line->handleValue());
    EXPECT_EQ(option(fd, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_GT(option(fd, IPPROTO_TCP, TCP_KEEPIDLE), 0);
    EXPECT_GT(option(fd, IPPROTO_TCP, TCP_KEEPCNT), 0);
    EXPECT_EQ(p.line->peerName(), "127.0.0.1:" + std::to_string(p.term.port()));
}

TEST(SocketLine, ConnectFailuresSayWhy) {
    struct Row {
        const char* what;
        std::string host;
        int port;
        SocketFailure::Kind kind;
    };
    const int closedPort = TcpEnd::FreePort();
    // The .invalid domain is reserved and never resolves. 300.1.2.3.4 has five parts and one above
    // 255, so it is no IPv4 address and must end as a name that does not resolve.
    const Row rows[] = {
        {"nothing listens", "127.0.0.1", closedPort, SocketFailure::Kind::Refused},
        {"unknown name", "no-such-terminal.invalid", 8888, SocketFailure::Kind::Resolve},
        {"bad address", "300.1.2.3.4", 8888, SocketFailure::Kind::Resolve},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Fresh for each row, so a kind or reason left by the row before cannot satisfy the
        // checks.
        SocketFailure f;
        EXPECT_EQ(SocketLine::Connect(r.host, r.port, 1000, f), nullptr);
        EXPECT_EQ(f.kind, r.kind);
        EXPECT_FALSE(f.reason.empty());
    }
}

// A terminal whose accept queue is full drops the handshake: the connect waits out its time.
TEST(SocketLine, ConnectGivesUpAtItsTimeOut) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // With a backlog of 0 Linux still queues one completed connection. Nothing here calls accept,
    // so the first connect takes that place and keeps it.
    ASSERT_EQ(listen(l, 0), 0);
    socklen_t len = sizeof a;
    // The port was left at 0 for the kernel to choose; this reads back the one it gave.
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    SocketFailure f;
    auto first = SocketLine::Connect("127.0.0.1", port, 1000, f);  // fills the queue
    ASSERT_TRUE(first);
    const auto start = Clock::now();
    EXPECT_EQ(SocketLine::Connect("127.0.0.1", port, 300, f), nullptr);
    EXPECT_EQ(f.kind, SocketFailure::Kind::Timeout);
    // The time-out asked for is 300 ms: 10 ms less is allowed for rounding, and the wide upper
    // bound leaves room for a busy machine.
    EXPECT_GE(msSince(start), 290);
    EXPECT_LT(msSince(start), 1500);
    close(l);
}

TEST(SocketLine, ReadsWhatArrivesAndWaitsOutSilence) {
    Pair p;
    ASSERT_TRUE(peer::WriteAll(p.term.fd(), "DLEDLEDLEDLEDLEAK0021"));
    char buf[64];
    long n = 0;
    // TCP keeps no message boundaries, so the 21 bytes (five times DLE, AK, 0021) may come in
    // several reads. The loop also ends on 0 or -1, so missing bytes fail the comparison instead
    // of hanging the test.
    std::string got;
    while (got.size() < 21 && (n = p.line->read(buf, sizeof buf, 500)) > 0) got.append(buf, n);
    EXPECT_EQ(got, "DLEDLEDLEDLEDLEAK0021");
    const auto start = Clock::now();
    // Silence gives 0, where a lost peer gives -1; the line stays usable afterwards.
    EXPECT_EQ(p.line->read(buf, sizeof buf, 120), 0);
    EXPECT_GE(msSince(start), 110);
    EXPECT_FALSE(p.line->gone());
}

// The far end closing or resetting is an event: the read that sees it returns at once.
TEST(SocketLine, AClosedOrResetPeerIsSeenAtOnce) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        Pair p;
        if (reset) {
            p.term.reset();
        } else {
            p.term.close();
        }
        char buf[16];
        const auto start = Clock::now();
        // The wait allowed is 2000 ms and the bound below is 500, so a read that merely waited out
        // its time would fail.
        EXPECT_EQ(p.line->read(buf, sizeof buf, 2000), -1);
        EXPECT_LT(msSince(start), 500);
        EXPECT_TRUE(p.line->gone());
        // Writing to it neither kills the process nor claims to have written.
        EXPECT_EQ(p.line->write("DLE", 3, 100), 0);
    }
}

TEST(SocketLine, ProbeSeesAPeerThatLeftBetweenOperations) {
    Pair p;
    EXPECT_TRUE(p.line->probe());
    p.term.close();
    // The close may take a moment to show: up to 100 tries 5 ms apart, about half a second,
    // stopping at the first probe that fails. The probe after the loop must fail as well.
    for (int i = 0; i < 100 && p.line->probe(); ++i) usleep(5000);
    EXPECT_FALSE(p.line->probe());
    EXPECT_TRUE(p.line->gone());
}

TEST(SocketLine, PurgeDropsWhatHasArrived) {
    Pair p;
    ASSERT_TRUE(peer::WriteAll(p.term.fd(), "stale bytes"));
    // Purging can only drop bytes already received. Without this pause the stale ones could arrive
    // after the purge and be read ahead of the fresh ones.
    usleep(20000);
    p.line->purge();
    ASSERT_TRUE(peer::WriteAll(p.term.fd(), "fresh"));
    char buf[32];
    long n = p.line->read(buf, sizeof buf, 500);
    // A read that returns -1 must not be cast to size_t, where it would become a huge length; it
    // gives an empty string and a plain mismatch.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "fresh");
}

TEST(SocketListener, AcceptsWithinItsWaitAndTellsThePort) {
    SocketListener l;
    SocketFailure f;
    // Port 0 lets the kernel choose, so port() has to tell the real one for the terminal to
    // connect to.
    ASSERT_TRUE(l.listen("127.0.0.1", 0, f)) << f.reason;
    ASSERT_GT(l.port(), 0);
    const auto start = Clock::now();
    EXPECT_EQ(l.accept(150), nullptr);
    EXPECT_GE(msSince(start), 140);
    TcpEnd term(TcpEnd::Role::Connect, "127.0.0.1", l.port());
    ASSERT_TRUE(term.establish(1000));
    // The connection is already complete in the kernel's queue, so this accept has only to pick it
    // up.
    auto line = l.accept(1000);
    ASSERT_TRUE(line);
    EXPECT_EQ(option(static_cast<int>(line->handleValue()), IPPROTO_TCP, TCP_NODELAY), 1);
    // A port in use cannot be taken twice.
    SocketListener second;
    EXPECT_FALSE(second.listen("127.0.0.1", l.port(), f));
    EXPECT_FALSE(f.reason.empty());
}

}  // namespace

namespace {

// The link layer opens the network line through the same factory as the serial one.
TEST(LineFactory, OpensATcpEndpointOrNamesTheStepThatFailed) {
    using platform::OpenStep;
    TcpEnd term(TcpEnd::Role::Listen);
    platform::OpenedLine opened =
        platform::OpenLine(platform::TcpEndpoint{"127.0.0.1", term.port(), 1000}, {});
    ASSERT_EQ(opened.failedStep, OpenStep::None);
    // The factory returns its line through a common interface; the cast proves that a TCP endpoint
    // gives a socket line.
    EXPECT_NE(dynamic_cast<SocketLine*>(opened.line.get()), nullptr);
    EXPECT_EQ(opened.handle, opened.line->handleValue());

    platform::OpenedLine refused =
        platform::OpenLine(platform::TcpEndpoint{"127.0.0.1", TcpEnd::FreePort(), 1000}, {});
    EXPECT_EQ(refused.failedStep, OpenStep::Connect);
    EXPECT_EQ(refused.error, ECONNREFUSED);
    EXPECT_EQ(refused.line, nullptr);

    platform::OpenedLine unknown =
        platform::OpenLine(platform::TcpEndpoint{"no-such-terminal.invalid", 8888, 1000}, {});
    // A name that fails to resolve is told apart from a refused connect by its step, and is
    // explained by the reason text; the error number is checked only for the refusal.
    EXPECT_EQ(unknown.failedStep, OpenStep::Resolve);
    EXPECT_FALSE(unknown.reason.empty());
}

}  // namespace
