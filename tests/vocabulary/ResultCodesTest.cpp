/*
 * Checks the lookup that turns a four-character result code into its message. One helper builds
 * the full list of codes, and the first test runs it through the lookup to count the messages and
 * check their encoding. The other tests compare chosen codes and texts with literals and try keys
 * that must give a null pointer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "message/ResultCodes.h"

using VeskaConsts::ResultIDs;
using VeskaConsts::resultMessage;
using VeskaConsts::ResultMsgs;

namespace {

// Every code of the vocabulary: "0000", "1050" to "106E", "1100".
std::vector<std::string> allCodes() {
    std::vector<std::string> codes{"0000"};
    for (int v = 0x1050; v <= 0x106E; ++v) {
        char code[8];
        // Upper-case hex, since the lookup tells 106B from 106b. The loop gives 31 codes, which
        // with 0000 and 1100 makes 33.
        snprintf(code, sizeof code, "%04X", v);
        codes.push_back(code);
    }
    codes.push_back("1100");
    return codes;
}

// Accented letters are stored as UTF-8 two-byte sequences; anything else is plain ASCII.
bool isUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) continue;
        // C0 and C1 could only start overlong forms and E0 upwards starts longer sequences, so
        // both are refused, as is a lead byte that ends the text. In C3 A9 the lead is in range
        // and A9 & C0 is 80, so the pair passes.
        if (c < 0xC2 || c > 0xDF || i + 1 >= s.size()) return false;
        unsigned char next = static_cast<unsigned char>(s[++i]);
        if ((next & 0xC0) != 0x80) return false;
    }
    return true;
}

bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

TEST(ResultCodes, ThirtyThreeCodesAndThirtyOneMessages) {
    auto codes = allCodes();
    ASSERT_EQ(codes.size(), 33u);
    std::vector<std::string> withoutMessage;
    int messages = 0;
    for (const auto& code : codes) {
        const char* message = resultMessage(code.c_str());
        if (message == nullptr) {
            withoutMessage.push_back(code);
            continue;
        }
        ++messages;
        EXPECT_GT(std::strlen(message), 0u) << code;
        EXPECT_TRUE(isUtf8(message)) << code;
    }
    EXPECT_EQ(messages, 31);
    // These two answer null just as an unknown code does, so a caller must test the pointer before
    // using the text.
    EXPECT_EQ(withoutMessage, (std::vector<std::string>{"106D", "106E"}));
}

TEST(ResultCodes, NamedCodesHoldTheirValues) {
    const std::pair<const char*, const char*> named[] = {
        {ResultIDs::R0000, "0000"}, {ResultIDs::R1059, "1059"}, {ResultIDs::R1068, "1068"},
        {ResultIDs::R106B, "106B"}, {ResultIDs::R106D, "106D"}, {ResultIDs::R106E, "106E"},
        {ResultIDs::R1100, "1100"},
    };
    for (const auto& [value, expected] : named) EXPECT_STREQ(value, expected);
}

TEST(ResultCodes, MessagesPairWithTheirCodes) {
    // A hex escape takes in every hex digit after it, so the 106B literal is split where c or e
    // follows A9; joined, A9c would be read as one escape.
    const std::pair<const char*, const char*> pairs[] = {
        {"0000", "Processus bien execute."},
        {"106B",
         "Op\xC3\xA9ration \xC3\xA9"
         "chou\xC3\xA9"
         "e : Timeout"},
        {"1100", "Datacontainer vide."},
        {"1059", "Transaction \xC3\xA0 annuler est introuvable."},
        {"1061", "Telecollecte manuelle echouee ou non permise."},
    };
    for (const auto& [code, message] : pairs) {
        ASSERT_NE(resultMessage(code), nullptr) << code;
        EXPECT_STREQ(resultMessage(code), message) << code;
    }
    EXPECT_STREQ(resultMessage("1068"), ResultMsgs::R1068);
    EXPECT_TRUE(isAscii(resultMessage("1061")));
    EXPECT_NE(std::string(resultMessage("1059")).find("\xC3\xA0"), std::string::npos);
}

TEST(ResultCodes, UnknownCodesHaveNoMessage) {
    // The match is exact: letter case and a trailing space both count.
    for (const char* code : {"9999", "106b", "1101", "", "0000 "})
        EXPECT_EQ(resultMessage(code), nullptr) << code;
    EXPECT_EQ(resultMessage(nullptr), nullptr);
}

}  // namespace
