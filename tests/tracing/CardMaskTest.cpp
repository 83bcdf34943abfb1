// Card numbers in traced containers: which values are masked, how, and that the walk of the
// container, not a search for digits, decides where the values are.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "link/FrameFormat.h"
#include "tests/support/ContainerWalks.h"
#include "tracing/CardMask.h"

using testing_support::kWalks;
using testing_support::WalkCase;

namespace {

const std::string kPan = "4970100000000006";  // 16 digits, valid check digit
const std::string kPanMasked = "497010******0006";

std::string item(const std::string& key, const std::string& value) {
    char length[8];
    snprintf(length, sizeof length, "%04zu", value.size());
    return key + length + value;
}

TEST(CardNumber, ThirteenToNineteenDigitsWithAValidCheckDigit) {
    EXPECT_TRUE(tracing::IsCardNumber(kPan));
    EXPECT_TRUE(tracing::IsCardNumber("4222222222222"));          // 13
    EXPECT_TRUE(tracing::IsCardNumber("6011000000000000001"));    // 19
    EXPECT_FALSE(tracing::IsCardNumber("4970100000000007"));      // check digit wrong
    EXPECT_FALSE(tracing::IsCardNumber("000000000000"));          // 12
    EXPECT_FALSE(tracing::IsCardNumber("49701000000000000006"));  // 20, valid check digit
    EXPECT_FALSE(tracing::IsCardNumber("4970 1000 0000 0006"));
}

struct MaskCase {
    const char* name;
    std::string container;
    std::string masked;
};

const MaskCase kCases[] = {
    {"TopLevel", item("0014", kPan) + item("000B", "0000"),
     item("0014", kPanMasked) + item("000B", "0000")},
    {"Shortest", item("0014", "4222222222222"), item("0014", "422222***2222")},
    {"Longest", item("0014", "6011000000000000001"), item("0014", "601100*********0001")},
    {"EveryValue", item("0014", kPan) + item("0016", kPan),
     item("0014", kPanMasked) + item("0016", kPanMasked)},
    {"CheckDigitWrong", item("0014", "4970100000000007"), item("0014", "4970100000000007")},
    {"TooLong", item("0014", "49701000000000000006"), item("0014", "49701000000000000006")},
    {"Grouped", item("0014", "4970 1000 0000 0006"), item("0014", "4970 10** **** 0006")},
    // Keys and lengths are digits too: a search for digit runs would mask these.
    {"DigitsOfKeysAndLengths",
     item("0001", "4970") + item("0002", "1000") + item("0003", "0000") + item("0004", "0006"),
     item("0001", "4970") + item("0002", "1000") + item("0003", "0000") + item("0004", "0006")},
    {"PanInsideALongerValue", item("0014", "x" + kPan), item("0014", "x" + kPanMasked)},
    // Each value is searched on its own: the next key's digits do not make the run longer.
    {"PanAtTheEndOfAValue", item("0014", "CARTE " + kPan) + item("0015", "12"),
     item("0014", "CARTE " + kPanMasked) + item("0015", "12")},
    {"PanAtTheStartOfAValue", item("0014", kPan + " OK") + item("0015", "12"),
     item("0014", kPanMasked + " OK") + item("0015", "12")},
    {"TrackData", item("0014", ";" + kPan + "=2512101?"),
     item("0014", ";" + kPanMasked + "=2512101?")},
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

// The container alone, in a message and, when the message fits in one, in a frame.
void ExpectMasked(const std::string& container, const std::string& wanted) {
    EXPECT_EQ(tracing::MaskContainer(container), wanted);
    EXPECT_EQ(tracing::MaskMessage("FF1F003" + container), "FF1F003" + wanted);
    if (7 + container.size() > static_cast<size_t>(frame::kMaxData)) return;
    const std::string frame = frame::Build("IX", "FF1F003" + container, true);
    const std::string masked = tracing::MaskFrame(frame);
    EXPECT_EQ(masked.substr(0, 28 + wanted.size()), frame.substr(0, 28) + wanted);
    // The trailer is the checksum of what was sent, never recomputed.
    EXPECT_EQ(masked.substr(masked.size() - 4), frame.substr(frame.size() - 4));
}

class MaskContainer : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskContainer, MasksCardNumberValuesOnly) {
    ExpectMasked(GetParam().container, GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(Containers, MaskContainer, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The walk every reader of containers shares: groups, values cut short, bad lengths.
class MaskWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(MaskWalk, FollowsTheWalkOfTheLookup) {
    const WalkCase& c = GetParam();
    ExpectMasked(c.container, c.masked.empty() ? c.container : c.masked);
}

INSTANTIATE_TEST_SUITE_P(Walks, MaskWalk, ::testing::ValuesIn(kWalks),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MaskMessage, HeaderAndFunctionAreNotPartOfTheContainer) {
    // Read from position 0, "FF1F" would be a key and "0030" a length.
    const std::string message = "FF1F0030014" + std::string("0016") + kPan;
    EXPECT_EQ(tracing::MaskMessage(message), "FF1F0030014" + std::string("0016") + kPanMasked);
    EXPECT_EQ(tracing::MaskMessage("FF1F0"), "FF1F0");
}

// Card numbers in any text: a table of values as they reach trace lines, exception texts and
// tool output.
struct TextCase {
    const char* name;
    std::string text;
    std::string masked;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

const TextCase kTexts[] = {
    {"Alone", kPan, kPanMasked},
    {"TrackData", ";" + kPan + "=25121010000000000000?",
     ";" + kPanMasked + "=25121010000000000000?"},
    {"ReceiptLine", "CARTE " + kPan, "CARTE " + kPanMasked},
    {"GroupsOfFour", "PAN 4970 1000 0000 0006 OK", "PAN 4970 10** **** 0006 OK"},
    {"GroupsWithDashes", "4970-1000-0000-0006", "4970-10**-****-0006"},
    {"FifteenInGroups", "3782 822463 10005", "3782 82**** *0005"},
    {"Shortest", "4222222222222", "422222***2222"},
    {"Longest", "6011000000000000001", "601100*********0001"},
    {"InsideWords", "abc" + kPan + "def", "abc" + kPanMasked + "def"},
    {"TwoNumbers", kPan + "/" + kPan, kPanMasked + "/" + kPanMasked},
    // A number before the card number in the same chain of groups does not hide it.
    {"AfterAnotherGroup", "12345678 4970 1000 0000 0006", "12345678 4970 10** **** 0006"},
    {"CheckDigitWrong", "4970100000000007", "4970100000000007"},
    {"TwelveDigits", "497010000006", "497010000006"},
    {"TwentyDigitsInARow", "49701000000000000006", "49701000000000000006"},
    {"TwoSpacesPartGroups", "4970  1000  0000  0006", "4970  1000  0000  0006"},
    {"AmountsAndDates", "18/12/2026 12:34:56 TOTAL 1234,56 EUR",
     "18/12/2026 12:34:56 TOTAL 1234,56 EUR"},
    {"Empty", "", ""},
};

class MaskText : public ::testing::TestWithParam<TextCase> {};

TEST_P(MaskText, EveryCardNumberWhereverItStands) {
    const TextCase& c = GetParam();
    EXPECT_EQ(tracing::MaskCardNumbers(c.text), c.masked);
    EXPECT_EQ(tracing::MaskCardNumbers(c.masked), c.masked) << "masking twice masks more";
}

INSTANTIATE_TEST_SUITE_P(Texts, MaskText, ::testing::ValuesIn(kTexts),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
