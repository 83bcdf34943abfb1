/*
 * Checks how the outputs of a finished operation become one result: its code, where that code came
 * from, and its French and English messages. The code is given in the result item, while the
 * response and the abort flag serve to tell who produced it. The messages are then looked up by
 * code and compared with the library's own table. Malformed responses keep their full text beside
 * the part that could be parsed.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "message/ResultCodes.h"
#include "veska/Result.h"

using veska::Result;
using veska::Source;

namespace {

struct OutputsCase {
    const char* name;
    std::string resultItem;
    std::string response;
    bool abortRequest;
    std::string code;
    Source source;
    bool ok;
};

void PrintTo(const OutputsCase& c, std::ostream* os) {
    *os << c.name;
}

// The source depends on more than the code. 106B is the terminal's when the response carries it in
// 000B, and a timeout when there is no response. 1068 is a line failure without a response, but a
// missing result code when a response came without 000B. An abort request counts as sent, and as a
// success, when no result item is present; with 1068 it is a line failure.
const OutputsCase kOutputs[] = {
    {"Approved", "000800040000",
     "000B00040000"
     "00100003abc",
     false, "0000", Source::Terminal, true},
    {"Declined", "000800041056", "000B00041056", false, "1056", Source::Terminal, false},
    {"UnknownTerminalCode", "000800049999", "000B00049999", false, "9999", Source::Terminal, false},
    // The terminal may report the codes the library also uses.
    {"TerminalTimeoutCode", "00080004106B", "000B0004106B", false, "106B", Source::Terminal, false},
    {"NoAnswerInTime", "00080004106B", "", false, "106B", Source::Timeout, false},
    {"LineFailure", "000800041068", "", false, "1068", Source::LineFailure, false},
    {"ResponseWithoutCode", "000800041068", "00100003abc", false, "1068", Source::NoResultCode,
     false},
    {"EmptyResponse", "000800041100", "", false, "1100", Source::EmptyResponse, false},
    {"Busy", "00080004106C", "", false, "106C", Source::Busy, false},
    {"AbortSent", "", "", true, "", Source::AbortSent, true},
    {"AbortNotSent", "000800041068", "", true, "1068", Source::LineFailure, false},
    {"NoResultItem", "", "", false, "", Source::None, false},
};

class FromOutputs : public ::testing::TestWithParam<OutputsCase> {};

TEST_P(FromOutputs, TellsTheCodeAndWhereItCameFrom) {
    const OutputsCase& c = GetParam();
    Result r = Result::fromOutputs(c.resultItem, c.response, c.abortRequest);
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.source(), c.source) << veska::toString(r.source());
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(r.resultItem(), c.resultItem);
    EXPECT_EQ(r.responseText(), c.response);
    // The responses in the table are well formed or empty, so the parsed container gives the whole
    // text back.
    EXPECT_EQ(r.response().raw(), c.response);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FromOutputs, ::testing::ValuesIn(kOutputs),
                         [](const auto& test) { return std::string(test.param.name); });

// After the first 12 characters the next item reads as tag 0010 with length 009a, which is not a
// number. Parsing stops there, yet the code in the first item is enough to name the terminal as
// the source.
TEST(Result, KeepsAMalformedResponseWhole) {
    const std::string response =
        "000B00040000"
        "0010009abc";
    Result r = Result::fromOutputs("000800040000", response);
    EXPECT_FALSE(r.responseWellFormed());
    EXPECT_EQ(r.responseText(), response);
    EXPECT_EQ(r.response().value("000B"), "0000");
    EXPECT_EQ(r.source(), Source::Terminal);
}

TEST(Messages, ComeFromTheResultTableInBothLanguages) {
    EXPECT_EQ(Result::fromOutputs("000800040000", "000B00040000").frenchMessage(),
              "Processus bien execute.");
    EXPECT_EQ(Result::fromOutputs("000800040000", "000B00040000").englishMessage(),
              "Completed successfully.");
    // The literal is cut after the escapes because the letters c and e are hexadecimal digits and
    // would be taken into them.
    EXPECT_EQ(Result::fromOutputs("00080004106B", "").frenchMessage(),
              "Op\xC3\xA9ration \xC3\xA9"
              "chou\xC3\xA9"
              "e : Timeout");
    EXPECT_EQ(Result::fromOutputs("000800041059", "000B00041059").frenchMessage(),
              "Transaction \xC3\xA0 annuler est introuvable.");
    // Codes without a table entry give empty messages, not an error, even when the terminal itself
    // reported them.
    for (const char* code : {"106D", "106E", "9999"}) {
        Result r =
            Result::fromOutputs(std::string("00080004") + code, std::string("000B0004") + code);
        EXPECT_EQ(r.frenchMessage(), "") << code;
        EXPECT_EQ(r.englishMessage(), "") << code;
    }
}

TEST(Messages, EveryFrenchMessageHasAnEnglishOne) {
    const char* codes[] = {"0000", "1050", "1051", "1052", "1053", "1054", "1055", "1056", "1057",
                           "1058", "1059", "105A", "105B", "105C", "105D", "105E", "105F", "1060",
                           "1061", "1062", "1063", "1064", "1065", "1066", "1067", "1068", "1069",
                           "106A", "106B", "106C", "106D", "106E", "1100"};
    int withMessages = 0;
    for (const char* code : codes) {
        Result r = Result::fromOutputs(std::string("00080004") + code, "");
        // The table answers null for a code it does not know, and the result turns that into an
        // empty string.
        EXPECT_EQ(r.frenchMessage(), VeskaConsts::resultMessage(code) != nullptr
                                         ? VeskaConsts::resultMessage(code)
                                         : "")
            << code;
        EXPECT_EQ(r.frenchMessage().empty(), r.englishMessage().empty()) << code;
        withMessages += r.englishMessage().empty() ? 0 : 1;
    }
    // The list has 33 codes, and 106D and 106E have no text. The count is needed because a message
    // missing from both languages would satisfy the comparisons in the loop.
    EXPECT_EQ(withMessages, 31);
}

}  // namespace
