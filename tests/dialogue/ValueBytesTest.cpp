// Bytes are bytes: a NUL, or any other byte, at any position of a value in the terminal's final
// response reaches the host as it came, through the binary interface's std::string and the
// modern interface's result, in both dialogues.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Workspace.h"
#include "tools/peer/TerminalPeer.h"
#include "veska/Terminal.h"
#include "veska_api.h"

namespace {

using peer::TerminalPeer;

struct ByteCase {
    size_t at;
    char byte;
    bool ack;
};

void PrintTo(const ByteCase& c, std::ostream* os) {
    *os << "byte " << static_cast<int>(static_cast<unsigned char>(c.byte)) << " at " << c.at
        << (c.ack ? " acknowledged" : " plain");
}

const std::string kValue = "ABCDEFGH";

class ValueBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ValueBytes, ReachTheHostAsTheyCame) {
    const ByteCase& c = GetParam();
    std::string value = kValue;
    value[c.at] = c.byte;
    const std::string response = TerminalPeer::result("0000") + "00100008" + value;

    testing_support::Workspace ws;
    TerminalPeer term(c.ack);
    ws.configureLine(term.path(), c.ack ? 1 : 0);
    term.serve("F003", {}, response);
    term.serve("F003", {}, response);
    term.start();
    {
        auto* api = VESKA_ECR_INTERFACE::newAPI(1);
        std::string result, dc3;
        api->Payment("00040004 100", &result, &dc3);
        EXPECT_EQ(result, "000800040000");
        EXPECT_EQ(dc3, response);
        VESKA_ECR_INTERFACE::delAPI(api);
    }
    {
        veska::Terminal terminal;
        ASSERT_TRUE(terminal.open(1));
        veska::Result r = terminal.payment(veska::Container().add("0004", " 100"));
        EXPECT_EQ(r.code(), "0000");
        EXPECT_EQ(r.responseText(), response);
        EXPECT_EQ(r.response().value("0010"), value);
    }
    EXPECT_EQ(term.finish(), "");
}

std::vector<ByteCase> cases() {
    std::vector<ByteCase> out;
    for (bool ack : {false, true}) {
        for (size_t at = 0; at < kValue.size(); ++at) out.push_back({at, '\0', ack});
        out.push_back({3, '\x01', ack});
        out.push_back({kValue.size() - 1, '\xFF', ack});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryPosition, ValueBytes, ::testing::ValuesIn(cases()));

}  // namespace
