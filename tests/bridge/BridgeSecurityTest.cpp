// What a page of another site, a rebound DNS name, a caller without the token or a flood of
// connections can do to the bridge: each is refused with its status, nothing reaches the
// terminal, and the bridge goes on serving.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/bridge/BridgeProcess.h"
#include "tests/support/Workspace.h"

namespace {

using bridge_test::Bridge;
using bridge_test::Json;
using bridge_test::Reply;
using bridge_test::Request;
using bridge_test::Shop;

// Each test gets a fixture of its own: one shop directory, one simulated terminal known as lane1
// and one bridge process that allows a single outside origin. Requests go in through Request,
// whose valid defaults a case overrides, or as raw bytes where the text is a WebSocket handshake
// or not proper HTTP. Answers are judged by status, headers or WebSocket close code. Three of the
// four tests end with expectUntouchedAndServing, which demands an empty journal; the
// idle-connection test makes a real payment and so cannot call it.
const char kPayment[] = R"({"operation": "Payment", "amount": 1250, "currency": "EUR"})";
// Browsers send an Origin as scheme and host without a trailing slash, and the tests compare the
// answer's header with this whole string, so it must keep that form.
const char kSite[] = "https://till.shop.example";

class BridgeSecurity : public ::testing::Test {
  protected:
    // The simulator has to exist before the bridge, because the bridge's arguments are built from
    // it. A fatal failure here makes gtest skip the test body, so the tests may use bridge_
    // without checking it again.
    void SetUp() override {
        shop_ = std::make_unique<Shop>(std::vector<std::string>{""});
        std::vector<std::string> args = shop_->terminalArgs();
        args.insert(args.end(), {"--allow-origin", kSite});
        bridge_ = std::make_unique<Bridge>(args);
        ASSERT_TRUE(bridge_->running()) << bridge_->log();
    }
    // Nothing reached the terminal, and the bridge still answers.
    void expectUntouchedAndServing() {
        // The served request comes first, so a bridge that died shows up here with its log. F003
        // is the function a payment sends to the terminal, and the empty journal shows that no
        // operation was even recorded. A test that lets one payment through must not call this.
        EXPECT_EQ(Request(*bridge_, "GET", "/v1/terminals").status, 200) << bridge_->log();
        EXPECT_EQ(shop_->simulator(0).log().find("F003"), std::string::npos)
            << shop_->simulator(0).log();
        EXPECT_EQ(Request(*bridge_, "GET", "/v1/journal").json()["entries"].size(), 0u);
    }
    // Members are destroyed in reverse order: the bridge stops first, then the simulators it talks
    // to, and last the directory they both use. Declaring them in another order would pull the
    // directory away from running processes.
    testing_support::Workspace ws_;
    std::unique_ptr<Shop> shop_;
    std::unique_ptr<Bridge> bridge_;
};

TEST_F(BridgeSecurity, RequestsRefusedWithTheirStatus) {
    // As long as the real token but with other content, so a check that compared only lengths
    // would let it through.
    const std::string sameLength(bridge_->token().size(), 'f');
    struct Case {
        const char* what;
        std::string body;
        std::map<std::string, std::string> headers;
        int status;
        std::string target = "/v1/terminals/lane1/operations";
    };
    // Each case spoils one thing in an otherwise valid request, so the status can have only one
    // cause. The oversized body is valid JSON after 20000 spaces, which leaves its size as the
    // reason. The look-alike Origin starts with the allowed one and would pass a prefix
    // comparison. In the raw container, 0004 is the tag and 0010 promises ten bytes, but only the
    // three bytes 123 follow. Cases without a fifth value use the default target.
    const std::vector<Case> cases = {
        {"no token", kPayment, {{"Authorization", ""}}, 401},
        {"a wrong token", kPayment, {{"Authorization", "Bearer " + sameLength}}, 401},
        {"the token cut short",
         kPayment,
         {{"Authorization", "Bearer " + bridge_->token().substr(0, 10)}},
         401},
        {"another scheme", kPayment, {{"Authorization", "Basic " + bridge_->token()}}, 401},
        {"a foreign Origin", kPayment, {{"Origin", "https://evil.example"}}, 403},
        {"a look-alike Origin", kPayment, {{"Origin", std::string(kSite) + ".evil.example"}}, 403},
        {"the null Origin", kPayment, {{"Origin", "null"}}, 403},
        {"a rebinding Host",
         kPayment,
         {{"Host", "evil.example:" + std::to_string(bridge_->port())}},
         403},
        {"no Host", kPayment, {{"Host", ""}}, 403},
        {"the loopback on another port", kPayment, {{"Host", "127.0.0.1:1"}}, 403},
        {"an oversized body", std::string(20000, ' ') + kPayment, {}, 413},
        {"malformed JSON", R"({"operation": "Payment", "amount": )", {}, 400},
        {"JSON that is not an object", "[1, 2]", {}, 400},
        {"a form's content type", kPayment, {{"Content-Type", "text/plain"}}, 415},
        {"an unknown operation", R"({"operation": "Refund"})", {}, 400},
        {"a negative amount", R"({"operation": "Payment", "amount": -5})", {}, 400},
        {"an amount in a string", R"({"operation": "Payment", "amount": "12.50"})", {}, 400},
        {"another currency",
         R"({"operation": "Payment", "amount": 5, "currency": "USD"})",
         {},
         422},
        {"an unknown field", R"({"operation": "Payment", "amout": 5})", {}, 400},
        {"a bad tag", R"({"operation": "Payment", "items": {"00A": "1"}})", {}, 400},
        {"a raw container cut short", R"({"operation": "Payment", "raw": "00040010123"})", {}, 400},
        {"an unknown terminal", kPayment, {}, 404, "/v1/terminals/lane9/operations"},
        {"the wrong method", "", {}, 405, "/v1/terminals/lane1/operations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wrapping the literal in std::string compares the text; two const char pointers would
        // compare addresses. GET is wrong here because operations are started with POST.
        const std::string method = c.what == std::string("the wrong method") ? "GET" : "POST";
        const Reply r = Request(*bridge_, method, c.target, c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << r.body;
        // Without this header a browser keeps the refusal from the page's script, so it must be
        // missing even when the request came from no site at all.
        EXPECT_EQ(r.headers.count("access-control-allow-origin"), 0u);
        if (c.status == 401) {
            EXPECT_EQ(r.headers.at("www-authenticate"), "Bearer realm=\"veska-bridge\"");
        }
        // A body that is not JSON parses to a discarded value instead of throwing, and contains is
        // then false, so this also fails on a plain-text error.
        EXPECT_TRUE(r.json().contains("error")) << r.body;
    }
    // Not even HTTP, and a header past its bound.
    const std::string garbage = bridge_test::RawExchange(bridge_->port(), "HELLO THERE\r\n\r\n");
    // Twelve characters cover the version, one space and the three digits of the status: 8 + 1 +
    // 3.
    EXPECT_EQ(garbage.substr(0, 12), "HTTP/1.1 400") << garbage;
    const std::string big = bridge_test::RawExchange(
        bridge_->port(), "GET /v1/terminals HTTP/1.1\r\nHost: " + bridge_->host() +
                             "\r\nX-Big: " + std::string(10000, 'x') + "\r\n\r\n");
    EXPECT_EQ(big.substr(0, 12), "HTTP/1.1 431") << big;
    expectUntouchedAndServing();
}

// An allowed site's page is answered with its own origin, never "*", and its browser's
// preflights (local network access included) pass; another site's get nothing to read.
TEST_F(BridgeSecurity, CrossOriginOnlyForTheSitesAllowed) {
    // A browser sends its preflight without credentials, so the helper's default token is replaced
    // by an empty value. The bridge has to answer from the Origin alone, before it asks for a
    // token.
    const std::map<std::string, std::string> preflight = {
        {"Authorization", ""},
        {"Origin", kSite},
        {"Access-Control-Request-Method", "POST"},
        {"Access-Control-Request-Headers", "authorization, content-type"},
        {"Access-Control-Request-Private-Network", "true"}};
    const Reply ok = Request(*bridge_, "OPTIONS", "/v1/terminals/lane1/operations", "", preflight);
    EXPECT_EQ(ok.status, 204);
    EXPECT_EQ(ok.headers.at("access-control-allow-origin"), kSite);
    EXPECT_EQ(ok.headers.at("access-control-allow-private-network"), "true");
    // The header is a list, so the test looks for the name inside it and does not depend on order
    // or on further entries.
    EXPECT_NE(ok.headers.at("access-control-allow-headers").find("Authorization"),
              std::string::npos);
    EXPECT_NE(ok.headers.at("access-control-allow-methods").find("POST"), std::string::npos);

    // Only the Origin differs from the preflight that passed, so the refusal and the missing
    // headers must come from it.
    auto foreign = preflight;
    foreign["Origin"] = "https://evil.example";
    const Reply refused =
        Request(*bridge_, "OPTIONS", "/v1/terminals/lane1/operations", "", foreign);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.headers.count("access-control-allow-origin"), 0u);
    EXPECT_EQ(refused.headers.count("access-control-allow-private-network"), 0u);

    const Reply get = Request(*bridge_, "GET", "/v1/terminals", "", {{"Origin", kSite}});
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.headers.at("access-control-allow-origin"), kSite);
    // The answer depends on the Origin sent; Vary tells a cache not to hand one site's answer to
    // another.
    EXPECT_EQ(get.headers.at("vary"), "Origin");
    // The bridge's own page needs no CORS.
    const Reply own =
        Request(*bridge_, "GET", "/v1/terminals", "", {{"Origin", "http://" + bridge_->host()}});
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(own.headers.count("access-control-allow-origin"), 0u);
    expectUntouchedAndServing();
}

// Builds a valid handshake as text, then lets extra replace single headers. An empty value drops
// the header altogether. The token travels as a subprotocol because a browser's WebSocket cannot
// set an Authorization header.
std::string upgrade(const Bridge& bridge, const std::string& target,
                    const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> h = {
        {"Host", bridge.host()},
        {"Upgrade", "websocket"},
        {"Connection", "Upgrade"},
        {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
        {"Sec-WebSocket-Version", "13"},
        {"Sec-WebSocket-Protocol", "veska.v1, veska.bearer." + bridge.token()}};
    for (const auto& [k, v] : extra) h[k] = v;
    std::string text = "GET " + target + " HTTP/1.1\r\n";
    for (const auto& [k, v] : h)
        if (!v.empty()) text += k + ": " + v + "\r\n";
    return text + "\r\n";
}

// Declared early because afterHandshake uses it to tell when the bridge has finished.
int closeCode(const std::string& reply);

// The handshake, then, once the bridge has answered it as a browser waits for, the bytes:
// everything the bridge sent until it closed.
std::string afterHandshake(const Bridge& bridge, const std::string& handshake,
                           const std::string& bytes) {
    const int fd = bridge_test::Connect(bridge.port());
    if (fd < 0) return "";
    std::string got;
    // One read of up to 4096 bytes. False means a time-out, an error or the bridge's close alike,
    // and each of them ends the loops below. The time-out counts anew for every read, not for the
    // whole exchange.
    auto readSome = [&](int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        got.append(buffer, static_cast<size_t>(n));
        return true;
    };
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program. A partly sent handshake counts as a failure, and the result is then
    // empty.
    bool ok = send(fd, handshake.data(), handshake.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(handshake.size());
    while (ok && got.find("\r\n\r\n") == std::string::npos) ok = readSome(3000);
    if (ok) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Up to the bridge's close frame: it then waits for the client's, which never comes.
    while (ok && closeCode(got) < 0 && readSome(3000)) {
    }
    close(fd);
    return got;
}

// The masked frame of a client (RFC 6455 5.3), with a zero mask.
std::string frame(unsigned char opcode, const std::string& payload, bool masked = true) {
    // 0x80 marks the frame as the last of its message, so a text frame (opcode 1) starts with
    // 0x81.
    std::string f(1, static_cast<char>(0x80 | opcode));
    const size_t n = payload.size();
    const char mask = masked ? static_cast<char>(0x80) : 0;
    if (n < 126) {
        f += static_cast<char>(mask | static_cast<char>(n));
    } else {
        // Length 126 announces a 16-bit length, high byte first: 5000 is 0x1388 and goes out as
        // 0x13 0x88. Payloads must stay below 65536 bytes, since the longer form is not built
        // here.
        f += static_cast<char>(mask | 126);
        f += static_cast<char>((n >> 8) & 0xff);
        f += static_cast<char>(n & 0xff);
    }
    // Masking is an exclusive or with these four bytes, so zeros leave the payload as it is while
    // the frame still counts as masked.
    if (masked) f += std::string(4, '\0');
    return f + payload;
}

// The close code in the first close frame the bridge sent after its 101, or -1.
int closeCode(const std::string& reply) {
    const size_t body = reply.find("\r\n\r\n");
    if (reply.compare(0, 12, "HTTP/1.1 101") != 0 || body == std::string::npos) return -1;
    // Frames start right after the blank line of the handshake's answer. The loop steps over whole
    // frames, so events sent before the close do not hide it. A server's frames carry no mask,
    // which is why head is 2 or 4 and never includes a key.
    size_t at = body + 4;
    while (at + 2 <= reply.size()) {
        const auto op = static_cast<unsigned char>(reply[at]) & 0x0f;
        size_t len = static_cast<unsigned char>(reply[at + 1]) & 0x7f, head = 2;
        if (len == 126) {
            len = (static_cast<size_t>(static_cast<unsigned char>(reply[at + 2])) << 8) |
                  static_cast<unsigned char>(reply[at + 3]);
            head = 4;
        }
        // The code is the first two payload bytes, high byte first: 0x03 0xEA gives 1002. Until
        // both have arrived the result stays -1, and afterHandshake reads on.
        if (op == 0x8 && len >= 2 && at + head + 2 <= reply.size())
            return (static_cast<unsigned char>(reply[at + head]) << 8) |
                   static_cast<unsigned char>(reply[at + head + 1]);
        at += head + len;
    }
    return -1;
}

TEST_F(BridgeSecurity, WebSocketsRefusedAndBadFramesClosed) {
    struct Refusal {
        const char* what;
        std::string target;
        std::map<std::string, std::string> headers;
        int status;
    };
    const std::string events = "/v1/terminals/lane1/events";
    const std::vector<Refusal> refusals = {
        {"no token", events, {{"Sec-WebSocket-Protocol", "veska.v1"}}, 401},
        {"a wrong token", events, {{"Sec-WebSocket-Protocol", "veska.v1, veska.bearer.nope"}}, 401},
        {"a foreign Origin", events, {{"Origin", "https://evil.example"}}, 403},
        {"a rebinding Host", events, {{"Host", "evil.example"}}, 403},
        {"an unknown terminal", "/v1/terminals/lane9/events", {}, 404},
        {"a bad sequence number", events + "?after=x", {}, 400},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const std::string reply =
            bridge_test::RawExchange(bridge_->port(), upgrade(*bridge_, r.target, r.headers));
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(r.status)) << reply;
    }
    struct BadFrame {
        const char* what;
        std::string bytes;
        int code;
    };
    // The handshake is valid each time, so only the frame can cause the close. The codes are those
    // of RFC 6455: 1002 for a protocol error, 1003 for a kind of data not accepted, 1007 for
    // content that does not fit its type and 1009 for a message too big.
    const std::vector<BadFrame> frames = {
        {"an unmasked frame", frame(0x1, R"({"type":"ping"})", false), 1002},
        {"a reserved opcode", frame(0x3, "x"), 1002},
        {"a binary frame", frame(0x2, "\x01\x02"), 1003},
        {"text that is not JSON", frame(0x1, "{not json"), 1007},
        {"a replay without a number", frame(0x1, R"({"type":"replay","after":"x"})"), 1007},
        {"a message over the bound", frame(0x1, std::string(5000, ' ')), 1009},
    };
    for (const BadFrame& f : frames) {
        SCOPED_TRACE(f.what);
        const std::string reply = afterHandshake(*bridge_, upgrade(*bridge_, events, {}), f.bytes);
        EXPECT_EQ(closeCode(reply), f.code) << reply.substr(0, 200);
    }
    expectUntouchedAndServing();
}

// A thousand connections that never send a request: the bridge keeps a bounded number open,
// closes the idlest for each new one, and a till still gets its answers.
TEST_F(BridgeSecurity, AThousandIdleConnectionsLeaveItServing) {
    struct rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft limit of this process to make room for a thousand sockets, but neither
    // beyond the hard limit nor below its present value: soft 1024 with hard 2048 becomes 2048.
    // The bridge already runs from SetUp, so its own limit stays as it was.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 4096));
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = bridge_test::Connect(bridge_->port());
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    EXPECT_EQ(Request(*bridge_, "GET", "/v1/terminals").status, 200);
    const Reply payment = Request(*bridge_, "POST", "/v1/terminals/lane1/operations", kPayment);
    // 202 only says that the payment was accepted; it runs on afterwards, so its result has to be
    // awaited by id.
    EXPECT_EQ(payment.status, 202) << payment.body;
    EXPECT_EQ(bridge_test::AwaitEnded(*bridge_, payment.json()["id"])["outcome"]["code"], "0000");
    size_t open = 0;
    // Only an end of file counts as closed. A waiting byte or a reset counts as open, so the total
    // may come out too high but not too low.
    for (int fd : idle) {
        pollfd p{fd, POLLIN, 0};
        char c;
        // Closed by the bridge: readable, and the read says end of file.
        if (!(poll(&p, 1, 0) == 1 && read(fd, &c, 1) == 0)) ++open;
        close(fd);
    }
    // At least 936 of the 1000 idle connections must have been closed by now.
    EXPECT_LE(open, 64u) << "connections the bridge kept";
    EXPECT_EQ(Request(*bridge_, "GET", "/v1/terminals").status, 200);
}

}  // namespace
