// The table of container walks that every reader of containers is checked against: each
// case is a container, a wanted sub-tag and what the binary interface's lookup finds.
#ifndef VESKA_TESTS_SUPPORT_CONTAINERWALKS_H
#define VESKA_TESTS_SUPPORT_CONTAINERWALKS_H

#include <ostream>
#include <string>

namespace testing_support {

struct WalkCase {
    const char* name;
    std::string container;
    std::string subTag;
    std::string value;
};

inline void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

inline const WalkCase kWalks[] = {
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

}  // namespace testing_support

#endif
