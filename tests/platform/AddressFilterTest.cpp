// The server role's Allow list: addresses and CIDR ranges, IPv4 and IPv6, an IPv4 peer seen
// through an IPv6 socket counted as IPv4; and which Listen addresses are loopback only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/AddressFilter.h"

namespace {

using platform::AddressFilter;

// A peer's address as accept() gives it.
struct sockaddr_storage Address(const std::string& text) {
    // Zeroed storage is large and aligned enough for either family, and leaves the port and the
    // IPv6 scope at zero.
    struct sockaddr_storage ss {};
    auto* v4 = reinterpret_cast<struct sockaddr_in*>(&ss);
    auto* v6 = reinterpret_cast<struct sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
    } else {
        // A mistyped address fails the test without leaving the function: ASSERT cannot be used
        // where a value is returned.
        EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr), 1) << text;
        v6->sin6_family = AF_INET6;
    }
    return ss;
}

struct FilterCase {
    std::string allow;
    std::vector<std::string> in;
    std::vector<std::string> out;
};

TEST(AddressFilter, LetsInTheAddressesAndRangesItNames) {
    // Prefixes are probed at their edge: under /9 the second byte's top bit decides, so 127
    // (01111111) is in and 128 (10000000) is out. Under /64 the fourth group still counts, so
    // fd00:0:0:1::5 is out. A /0 covers its own family only: ::5 stays out.
    const FilterCase cases[] = {
        {"127.0.0.1", {"127.0.0.1", "::ffff:127.0.0.1"}, {"127.0.0.2", "::1", "10.0.0.1"}},
        {"127.0.0.0/8", {"127.0.0.2", "127.255.255.255"}, {"128.0.0.1"}},
        {" 192.168.1.0/24 , fd00::/64",
         {"192.168.1.77", "fd00::5", "::ffff:192.168.1.1"},
         {"192.168.2.1", "fd01::5", "fd00:0:0:1::5"}},
        {"10.0.0.0/9", {"10.127.0.1"}, {"10.128.0.1"}},
        {"::1", {"::1"}, {"127.0.0.1", "::2"}},
        {"0.0.0.0/0", {"8.8.8.8", "::ffff:1.2.3.4"}, {"::5"}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.allow);
        AddressFilter filter;
        ASSERT_TRUE(filter.parse(c.allow));
        EXPECT_FALSE(filter.empty());
        for (const std::string& a : c.in) {
            auto ss = Address(a);
            EXPECT_TRUE(filter.allows(reinterpret_cast<struct sockaddr*>(&ss))) << a;
        }
        for (const std::string& a : c.out) {
            auto ss = Address(a);
            EXPECT_FALSE(filter.allows(reinterpret_cast<struct sockaddr*>(&ss))) << a;
        }
    }
}

// One bad entry refuses the whole list, even after a good one, and is reported without its
// surrounding blanks.
TEST(AddressFilter, RefusesWhatIsNoAddressNamingTheEntry) {
    const struct {
        const char* allow;
        const char* bad;
    } cases[] = {
        {"300.1.1.1", "300.1.1.1"},   {"1.2.3.4/33", "1.2.3.4/33"},
        {"1.2.3.4/", "1.2.3.4/"},     {"1.2.3.4/-1", "1.2.3.4/-1"},
        {"10.0.0.1,,10.0.0.2", ""},   {"10.0.0.1, terminal", "terminal"},
        {"fd00::/129", "fd00::/129"}, {"10.0.0.1,", ""},
    };
    for (const auto& c : cases) {
        AddressFilter filter;
        // Starts as a text no case expects, so a refusal that leaves the entry unreported is
        // caught.
        std::string bad = "?";
        EXPECT_FALSE(filter.parse(c.allow, &bad)) << c.allow;
        EXPECT_EQ(bad, c.bad) << c.allow;
    }
    // Blanks alone are a valid list with no entries, whereas a trailing comma is refused above.
    AddressFilter none;
    EXPECT_TRUE(none.parse("  "));
    EXPECT_TRUE(none.empty());
}

TEST(AddressFilter, TellsLoopbackFromEveryAddress) {
    for (const char* host : {"127.0.0.1", "127.0.0.2", "::1"})
        EXPECT_TRUE(platform::IsLoopbackOnly(host)) << host;
    // Wildcard addresses listen on every interface, and a name that cannot resolve is not taken
    // for loopback.
    for (const char* host : {"", "0.0.0.0", "::", "no-such-host.invalid"})
        EXPECT_FALSE(platform::IsLoopbackOnly(host)) << host;
}

}  // namespace
