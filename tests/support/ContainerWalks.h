// The table of container walks that every reader of containers is checked against: each
// case is a container, a wanted sub-tag, what the binary interface's lookup finds, where a
// reading that takes lengths as 4 digits stops and why, and what the trace's masking shows.
#ifndef VESKA_TESTS_SUPPORT_CONTAINERWALKS_H
#define VESKA_TESTS_SUPPORT_CONTAINERWALKS_H

#include <cstddef>
#include <ostream>
#include <string>

namespace testing_support {

constexpr size_t kReadsAll = static_cast<size_t>(-1);

struct WalkCase {
    const char* name;
    std::string container;
    std::string subTag;
    std::string value;  // what the lookup finds
    // Where a strict reading (4-digit lengths; a group's length stepped over) stops, with the
    // public parser's reason; kReadsAll when it reads every item.
    size_t stop = kReadsAll;
    const char* why = "";
    std::string masked = "";  // the container as the trace shows it; "" when unchanged
};

// 16 digits with a valid check digit, and as the trace shows them.
inline const std::string kWalkPan = "4970100000000006";
inline const std::string kWalkPanMasked = "497010******0006";

inline void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

inline const WalkCase kWalks[] = {
    {"AfterTheResultItem", "000800041068000B00040000", "000B", "0000"},
    {"FirstItem", "000800041068000B00040000", "0008", "1068"},
    {"InsideAGroup", "000100011A0010012000B00040000", "000B", "0000"},
    {"GroupInAGroup", "A0020017A003000900010001x", "0001", "x"},
    {"GroupLengthNeverRead", "A001ZZZZ000B00021X", "000B", "1X"},
    {"AnyKeyStartingWithAIsAGroup", "Axyz0000000B00011", "000B", "1"},
    {"FirstOfTwoWins", "000B0002AA000B0002BB", "000B", "AA"},
    {"FirstOfTwoWinsAcrossGroups", "A0010010000B0002AAA0020010000B0002BB", "000B", "AA"},
    {"ValueRunsPastTheEnd", "000B0010abc", "000B", "abc", 0, "value runs past the end"},
    {"ValueCutShortAfterAnItem", "000800041068000B0004000", "000B", "000", 12,
     "value runs past the end"},
    // The group's length does not fit; its items are read to the end, and the last is cut.
    {"ItemCutInsideAGroup", "A0010020000B0004ab", "000B", "ab", 8, "value runs past the end"},
    {"BadLengthInsideAGroup", "A0010012000BXXXX0000", "000B", "", 8, "length is not 4 digits"},
    {"ValueEndsTheContainer", "000B0004abcd", "000B", "abcd"},
    {"EmptyValue", "00060000000B00011", "0006", ""},
    {"AfterAnEmptyValue", "00060000000B00011", "000B", "1"},
    {"NotThere", "000800041068", "000B", ""},
    {"EmptyContainer", "", "000B", ""},
    {"CaseSensitive", "000b00011", "000B", ""},
    {"ThreeCharacterContainer", "000", "000B", "", 0, "item header cut short"},
    {"ThreeCharacterKeyNeverMatches", "000", "000", "", 0, "item header cut short"},
    {"WantedTagTooShort", "000B00040000", "000", ""},
    {"WantedTagTooLong", "000B00040000", "000B0", ""},
    {"WantedTagEmpty", "000B00040000", "", ""},
    {"TrailingSpaceTagNeverMatches", "003A0001X", "003A ", ""},
    {"WithoutTheTrailingSpace", "003A0001X", "003A", "X"},
    {"NonDigitLengthReadsAsZero", "0001XXXX000B00040000", "000B", "0000", 0,
     "length is not 4 digits"},
    {"NonDigitLengthOfTheWantedTag", "000BXXXX0000", "000B", "", 0, "length is not 4 digits"},
    {"LeadingBlanksInTheLength", "0001  02ab000B00011", "000B", "1", 0, "length is not 4 digits"},
    {"PlusSignInTheLength", "000B+004abcd", "000B", "abcd", 0, "length is not 4 digits"},
    // A negative length ends the walk: stepping back would loop for ever or read a value out
    // of an earlier item.
    {"NegativeLengthEndsTheWalk", "0001-004000B00040000", "000B", "", 0, "length is not 4 digits"},
    {"NegativeLengthWouldLoop", "0001-008", "000B", "", 0, "length is not 4 digits"},
    {"NegativeLengthWouldStepBack", "00090004000B0001-012", "000B", "", 12,
     "length is not 4 digits"},
    {"NegativeLengthOfTheWantedTag", "000B-002ab", "000B", "", 0, "length is not 4 digits"},
    {"KeyCutShort", "000800041068000", "000B", "", 12, "item header cut short"},
    {"LengthCutShort", "000800041068000B00", "000B", "", 12, "item header cut short"},
    {"GroupLengthCutShort", "000800041068A00", "000B", "", 12, "item header cut short"},
    // The most a length field carries.
    {"LongestValue", "00019999" + std::string(9999, 'v'), "0001", std::string(9999, 'v')},
    {"LongestGroup", "A001999900019991" + std::string(9991, 'v'), "0001", std::string(9991, 'v')},
    {"LongestValueCutByOne", "00019999" + std::string(9998, 'v'), "0001", std::string(9998, 'v'), 0,
     "value runs past the end"},
    // Card numbers: the masking searches each value the walk finds on its own.
    {"CardNumberInAGroup", "A001003000150016" + kWalkPan, "0015", kWalkPan, kReadsAll, "",
     "A001003000150016" + kWalkPanMasked},
    // The rest of the value may still be on its way: masked on what is there.
    {"CardNumberCutShort", "00140016" + kWalkPan.substr(0, 10), "0014", kWalkPan.substr(0, 10), 0,
     "value runs past the end", "00140016497010****"},
    {"DigitGroupsCutShort", "001400194970 1000 00", "0014", "4970 1000 00", 0,
     "value runs past the end", "001400194970 10** **"},
    // After a negative length the rest is plain text, in which the length's digits join the
    // card number's run: the number is still masked where the item's value would begin.
    {"CardNumberAfterANegativeLength", "0014-001" + kWalkPan, "0014", "", 0,
     "length is not 4 digits", "0014-001" + kWalkPanMasked},
    // A whole container whose first item runs past its end: the walk cut the number in two.
    {"CardNumberReadAsAnItem", kWalkPan, "0014", "", 0, "value runs past the end", kWalkPanMasked},
    {"CardNumberAfterALengthOfLetters", "0014ABCD" + kWalkPan, "0014", "", 0,
     "length is not 4 digits", "0014ABCD" + kWalkPanMasked},
};

}  // namespace testing_support

#endif
