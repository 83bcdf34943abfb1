/*
 * Checks how g_postProcess reads and builds containers: strings of items, each a four-character
 * key, a four-digit decimal length and the value. Reading walks from the front and returns the
 * first match; a key starting with A opens a group, whose content is walked as further items.
 * Adding appends at the end, and one table of cases reads each added item back through the same
 * walk. Lengths outside 0 to 9999 must leave the container as it was, with the refusal found in
 * the trace.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "message/CPostProcess.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tracing/CTracing.h"

using testing_support::EntriesStartingWith;
using testing_support::Workspace;

namespace {

// An empty value stands both for a tag that is not found and for an item of length 0;
// getTagValue's result does not tell them apart.
struct WalkCase {
    const char* name;
    std::string container;
    std::string subTag;
    std::string value;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

// In the first case the walk reads 0008 with length 4, skips 4 + 4 + 4 = 12 characters and finds
// 000B. For a group only the 8-character header is skipped, whatever its length field says, so
// ZZZZ does no harm there. In NegativeLengthWouldStepBack the last length ends at offset 20; going
// back 12 would land on offset 8, inside the value of 0009, which happens to spell 000B.
const WalkCase kWalks[] = {
    {"AfterTheResultItem", "000800041068000B00040000", "000B", "0000"},
    {"FirstItem", "000800041068000B00040000", "0008", "1068"},
    {"InsideAGroup", "000100011A0010012000B00040000", "000B", "0000"},
    {"GroupLengthNeverRead", "A001ZZZZ000B00021X", "000B", "1X"},
    {"AnyKeyStartingWithAIsAGroup", "Axyz0000000B00011", "000B", "1"},
    {"FirstOfTwoWins", "000B0002AA000B0002BB", "000B", "AA"},
    {"FirstOfTwoWinsAcrossGroups", "A0010010000B0002AAA0020010000B0002BB", "000B", "AA"},
    {"ValueRunsPastTheEnd", "000B0010abc", "000B", "abc"},
    {"ValueEndsTheContainer", "000B0004abcd", "000B", "abcd"},
    {"EmptyValue", "00060000000B00011", "0006", ""},
    {"AfterAnEmptyValue", "00060000000B00011", "000B", "1"},
    {"NotThere", "000800041068", "000B", ""},
    {"EmptyContainer", "", "000B", ""},
    {"CaseSensitive", "000b00011", "000B", ""},
    {"ThreeCharacterContainer", "000", "000B", ""},
    {"ThreeCharacterKeyNeverMatches", "000", "000", ""},
    {"WantedTagTooShort", "000B00040000", "000", ""},
    {"WantedTagTooLong", "000B00040000", "000B0", ""},
    {"WantedTagEmpty", "000B00040000", "", ""},
    {"TrailingSpaceTagNeverMatches", "003A0001X", "003A ", ""},
    {"WithoutTheTrailingSpace", "003A0001X", "003A", "X"},
    {"NonDigitLengthReadsAsZero", "0001XXXX000B00040000", "000B", "0000"},
    {"NonDigitLengthOfTheWantedTag", "000BXXXX0000", "000B", ""},
    {"LeadingBlanksInTheLength", "0001  02ab000B00011", "000B", "1"},
    {"PlusSignInTheLength", "000B+004abcd", "000B", "abcd"},
    // A negative length ends the walk: stepping back would loop for ever or read a value out
    // of an earlier item.
    {"NegativeLengthEndsTheWalk", "0001-004000B00040000", "000B", ""},
    {"NegativeLengthWouldLoop", "0001-008", "000B", ""},
    {"NegativeLengthWouldStepBack", "00090004000B0001-012", "000B", ""},
    {"NegativeLengthOfTheWantedTag", "000B-002ab", "000B", ""},
    {"KeyCutShort", "000800041068000", "000B", ""},
    {"LengthCutShort", "000800041068000B00", "000B", ""},
    {"GroupLengthCutShort", "000800041068A00", "000B", ""},
};

class GetTagValue : public ::testing::TestWithParam<WalkCase> {};

TEST_P(GetTagValue, WalksTheContainer) {
    const WalkCase& c = GetParam();
    // getTagValue takes a pointer to a modifiable string, so it works on a copy, which must come
    // back unchanged.
    std::string container = c.container;
    EXPECT_EQ(g_postProcess->getTagValue(&container, c.subTag), c.value);
    EXPECT_EQ(container, c.container);
}

INSTANTIATE_TEST_SUITE_P(Walks, GetTagValue, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

struct AddCase {
    const char* name;
    std::string before;
    std::string tag;
    std::string value;
    std::string after;
};

void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

const AddCase kAdds[] = {
    {"ResultItem", "", "0008", "1068", "000800041068"},
    {"EmptyValue", "", "0006", "", "00060000"},
    {"Appended", "000800041068", "000B", "0000", "000800041068000B00040000"},
    {"LongestValue", "", "0001", std::string(9999, 'v'), "00019999" + std::string(9999, 'v')},
};

class AddTagValue : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddTagValue, AppendsOneItem) {
    const AddCase& c = GetParam();
    std::string container = c.before;
    g_postProcess->addTagValue(&container, c.tag, c.value);
    EXPECT_EQ(container, c.after);
    // Reading back finds the first item with the key, so a case whose starting container already
    // holds the tag would get the older value here.
    EXPECT_EQ(g_postProcess->getTagValue(&container, c.tag), c.value);
}

INSTANTIATE_TEST_SUITE_P(Items, AddTagValue, ::testing::ValuesIn(kAdds),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the header is written, never a value: A001 with 20 gives "A0010020". The leading X shows
// that existing text is kept.
TEST(AddTagLength, AppendsKeyAndFourDigitLength) {
    std::string container = "X";
    g_postProcess->addTagLength(&container, "A001", 20);
    g_postProcess->addTagLength(&container, "0001", 0);
    g_postProcess->addTagLength(&container, "0002", 9999);
    EXPECT_EQ(container, "XA00100200001000000029999");
}

// Four digits cannot carry these lengths: nothing is appended and the refusal is traced.
TEST(ItemsTooLong, AreRefusedAndTraced) {
    Workspace ws;
    g_tracer->SetTraceMode(1);
    std::string container = "000800041068";
    // Each call is just outside the range: 10000 needs a fifth digit, and -1 is below zero. The
    // trace must hold the three refusals in this order.
    g_postProcess->addTagValue(&container, "0001", std::string(10000, 'v'));
    g_postProcess->addTagLength(&container, "0002", 10000);
    g_postProcess->addTagLength(&container, "0003", -1);
    EXPECT_EQ(container, "000800041068");
    std::string log = ws.traceText();
    EXPECT_EQ(EntriesStartingWith(log, "addTag"),
              (std::vector<std::string>{"addTagValue - Valeur trop longue : 10000",
                                        "addTagLength - Longueur invalide : 10000",
                                        "addTagLength - Longueur invalide : -1"}))
        << log;
}

}  // namespace
