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
    {"TopLevel", item("0015", kPan) + item("000B", "0000"),
     item("0015", kPanMasked) + item("000B", "0000")},
    {"Shortest", item("0021", "4222222222222"), item("0021", "422222***2222")},
    {"Longest", item("0021", "6011000000000000001"), item("0021", "601100*********0001")},
    {"EveryValue", item("0015", kPan) + item("0021", kPan),
     item("0015", kPanMasked) + item("0021", kPanMasked)},
    {"CheckDigitWrong", item("0021", "4970100000000007"), item("0021", "4970100000000007")},
    {"TooLong", item("0021", "49701000000000000006"), item("0021", "49701000000000000006")},
    {"Grouped", item("0021", "4970 1000 0000 0006"), item("0021", "4970 10** **** 0006")},
    // Keys and lengths are digits too: a search for digit runs would mask these.
    {"DigitsOfKeysAndLengths",
     item("0001", "4970") + item("0002", "1000") + item("0003", "0000") + item("0004", "0006"),
     item("0001", "4970") + item("0002", "1000") + item("0003", "0000") + item("0004", "0006")},
    {"PanInsideALongerValue", item("0021", "x" + kPan), item("0021", "x" + kPanMasked)},
    // Each value is searched on its own: the next key's digits do not make the run longer.
    {"PanAtTheEndOfAValue", item("0021", "CARTE " + kPan) + item("0015", "12"),
     item("0021", "CARTE " + kPanMasked) + item("0015", "12")},
    {"PanAtTheStartOfAValue", item("0021", kPan + " OK") + item("0015", "12"),
     item("0021", kPanMasked + " OK") + item("0015", "12")},
    {"TrackData", item("0021", ";" + kPan + "=2512101?"),
     item("0021", ";" + kPanMasked + "=2512101?")},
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
    // Not a card number followed by a month either.
    {"TwentyDigitsInARow", "49701000000000000006", "49701000000000000006"},
    {"ThreeSpacesPartGroups", "4970   1000   0000   0006", "4970   1000   0000   0006"},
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

// The forms card numbers come in, each at every place of a value and of a text, inside an item
// beside others, in a message and a frame: the number's digits masked, everything else as it
// was.
struct Form {
    const char* name;
    std::string before, after;  // around the number
    std::string separator;      // between its groups of four, when grouped
};

const Form kForms[] = {
    {"Plain", "", "", ""},
    {"Emv5A", "5A08", "", ""},
    {"Emv5APadded", "5A08", "F", ""},
    {"Emv57", "5713", "D25122010000000000F", ""},
    {"Emv57InATlvRun", "9F02060000000012505713", "D2512201", ""},
    {"WithItsExpiry", "", "2512", ""},
    {"WithItsExpiryAndMore", "", "2512201", ""},
    {"Track1", "%B", "^DOE/JOHN^2512101?", ""},
    {"Track2", ";", "=2512101?", ""},
    {"Spaces", "", "", " "},
    {"TwoSpaces", "", "", "  "},
    {"Tab", "", "", "\t"},
    {"Dots", "", "", "."},
    {"Slashes", "", "", "/"},
    {"Underscores", "", "", "_"},
    {"Dashes", "", "", "-"},
};

void PrintTo(const Form& f, std::ostream* os) {
    *os << f.name;
}

std::string grouped(const std::string& digits, const std::string& separator) {
    if (separator.empty()) return digits;
    std::string out;
    for (size_t i = 0; i < digits.size(); i += 4) out += (i ? separator : "") + digits.substr(i, 4);
    return out;
}

class MaskForm : public ::testing::TestWithParam<Form> {};

TEST_P(MaskForm, TheNumberIsMaskedWhereverItStands) {
    const Form& f = GetParam();
    const std::string clear = f.before + grouped(kPan, f.separator) + f.after;
    const std::string masked = f.before + grouped(kPanMasked, f.separator) + f.after;
    for (const std::string lead : {"", "x", "Carte: ", "(", "ab/"}) {
        for (const std::string trail : {"", " ", "x", ";", ")"}) {
            SCOPED_TRACE("\"" + lead + clear + trail + "\"");
            EXPECT_EQ(tracing::MaskCardNumbers(lead + clear + trail), lead + masked + trail);
            // In an item between others whose keys and lengths are digits.
            ExpectMasked(
                item("0003", "0042") + item("0021", lead + clear + trail) + item("0022", "1234"),
                item("0003", "0042") + item("0021", lead + masked + trail) + item("0022", "1234"));
            EXPECT_EQ(tracing::MaskItem("0021", lead + clear + trail), lead + masked + trail);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, MaskForm, ::testing::ValuesIn(kForms),
                         [](const auto& test) { return std::string(test.param.name); });

// Values that are known not to be card numbers stay as they are, even when their digits pass
// the check: a date and time, amounts, counts, session and transaction numbers.
const MaskCase kNotCards[] = {
    {"DateAndTime", item("0017", "20261218210551"), ""},
    {"DateAndTimeInATransaction",
     item("A001", item("0016", "123456") + item("0017", "20261218210551")), ""},
    {"Amount", item("0004", kPan), ""},
    {"Total", item("0019", "4222222222222"), ""},
    {"Count", item("0018", "6011000000000000001"), ""},
    {"TransactionNumber", item("0016", kPan), ""},
    {"Session", item("0003", kPan), ""},
    {"ResultCode", item("000B", kPan), ""},
    // Only a date and time that reads as one is taken for one.
    {"NotADateInTheDateItem", item("0017", kPan), item("0017", kPanMasked)},
};

class MaskNotCards : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskNotCards, StayAsTheyAre) {
    const MaskCase& c = GetParam();
    const std::string wanted = c.masked.empty() ? c.container : c.masked;
    ExpectMasked(c.container, wanted);
    ExpectMasked(item("0021", "CARTE " + kPan) + c.container,
                 item("0021", "CARTE " + kPanMasked) + wanted);
}

INSTANTIATE_TEST_SUITE_P(Values, MaskNotCards, ::testing::ValuesIn(kNotCards),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MaskItem, AnItemKnownNotToBeACardNumberStays) {
    EXPECT_EQ(tracing::MaskItem("0017", "20261218210551"), "20261218210551");
    EXPECT_EQ(tracing::MaskItem("0015", kPan), kPanMasked);
}

}  // namespace
