/*
 * Pins the protocol's text and number constants to literal values and checks that certain names
 * stay undeclared. Texts sit in one table and status codes in another, and a loop compares each
 * entry with its literal. An absent constant cannot be tested by naming it, since that would not
 * compile, so a macro builds a small type trait for each name and the last test reads the answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "message/VeskaConsts.h"

using namespace VeskaConsts;

namespace {

struct Named {
    // Printed when a comparison fails, because the loop over the table gives every row the same
    // source line.
    const char* name;
    const char* value;
    // Written out as a literal rather than taken from another constant, so an edit in the header
    // cannot change both sides at once.
    const char* expected;
};

// The values the library and the terminal depend on, byte for byte.
const Named kTexts[] = {
    {"Trames::IX", Trames::IX, "IX"},
    {"Trames::AK", Trames::AK, "AK"},
    {"Trames::NK", Trames::NK, "NK"},
    {"Trames::OT", Trames::OT, "OT"},
    {"Trames::DLE", Trames::DLE, "DLEDLEDLEDLEDLE"},
    {"FctIDHdr::NoSequence", FctIDHdr::NoSequence, "FFF"},
    {"Misc::PASS", Misc::PASS, "PASS"},
    {"FunctionIDs::SignOn", FunctionIDs::SignOn, "F001"},
    {"FunctionIDs::Payment", FunctionIDs::Payment, "F003"},
    {"FunctionIDs::ECRInput", FunctionIDs::ECRInput, "F004"},
    {"FunctionIDs::Display", FunctionIDs::Display, "F005"},
    {"FunctionIDs::Print", FunctionIDs::Print, "F006"},
    {"FunctionIDs::Abort", FunctionIDs::Abort, "F007"},
    {"FunctionIDs::SignOff", FunctionIDs::SignOff, "F00A"},
    {"FunctionIDs::TransLog", FunctionIDs::TransLog, "F010"},
    {"FunctionIDs::F015", FunctionIDs::F015, "F015"},
    {"FunctionIDs::Intermediate", FunctionIDs::Intermediate, "F016"},
    {"FunctionIDs::RecordDiscount", FunctionIDs::RecordDiscount, "F020"},
    {"FunctionIDs::F030", FunctionIDs::F030, "F030"},
    {"FunctionIDs::RefillCard", FunctionIDs::RefillCard, "F031"},
    {"TAGs::A000", TAGs::A000, "A000"},
    {"TAGs::A009", TAGs::A009, "A009"},
    {"TAGs::A00B", TAGs::A00B, "A00B"},
    {"TAGs::A02D", TAGs::A02D, "A02D"},
    {"TAGs::A030", TAGs::A030, "A030"},
    {"TAGs::A03F", TAGs::A03F, "A03F"},
    {"SubTAGs::tagTransTimeOut", SubTAGs::tagTransTimeOut, "0006"},
    {"SubTAGs::tagOperTimeOut", SubTAGs::tagOperTimeOut, "0007"},
    {"SubTAGs::tagManDayTimeOut", SubTAGs::tagManDayTimeOut, "0035"},
    {"SubTAGs::tag0008", SubTAGs::tag0008, "0008"},
    {"SubTAGs::tag000B", SubTAGs::tag000B, "000B"},
    {"SubTAGs::tag004A", SubTAGs::tag004A, "004A"},
    {"SubTAGs::ext003A", SubTAGs::ext003A, "003A "},
    {"SubTAGs::ext003B", SubTAGs::ext003B, "003B"},
    {"SubTAGs::ext003D", SubTAGs::ext003D, "003D "},
    {"SubTAGs::ext003E", SubTAGs::ext003E, "003E "},
    {"SubTAGs::ext003F", SubTAGs::ext003F, "003F"},
    {"SubTAGs::ext0036", SubTAGs::ext0036, "0036"},
    {"SubTAGs::tag006A", SubTAGs::tag006A, "006A"},
    {"ServiceIDs::S01", ServiceIDs::S01, "01"},
    {"ServiceIDs::S24", ServiceIDs::S24, "24"},
};

TEST(Vocabulary, TextConstantsHoldTheirExactValues) {
    // The std::string makes this a comparison of contents; two plain char pointers would be
    // compared by address. Trailing blanks count: ext003A must be the five characters "003A ",
    // while ext003B has four.
    for (const auto& c : kTexts) EXPECT_EQ(std::string(c.value), c.expected) << c.name;
}

TEST(Vocabulary, StatusCodes) {
    // The numbers are not one unbroken run: CRC_ERROR is -6 and IO_ERROR is -10, so renumbering
    // the constants in sequence would fail here.
    const std::pair<int, int> codes[] = {
        {Responses::OK, 0},         {Responses::TIMEOUT, -1},   {Responses::FAILURE, -2},
        {Responses::EOT, -3},       {Responses::ACK, -4},       {Responses::NAK, -5},
        {Responses::CRC_ERROR, -6}, {Responses::IO_ERROR, -10}, {Responses::FORMAT_ERROR, 4444},
        {Responses::DSYNC, 6666},
    };
    for (const auto& [value, expected] : codes) EXPECT_EQ(value, expected);
}

// Gaps of the series: no constant may be declared for them. A probe sees a member by name.
#define VESKA_MEMBER_PROBE(member)            \
    template <typename T, typename = void>    \
    struct Has_##member : std::false_type {}; \
    template <typename T>                     \
    struct Has_##member<T, std::void_t<decltype(T::member)>> : std::true_type {};

// Has_A030<T> derives from true_type when decltype(T::A030) is well formed; otherwise substitution
// fails quietly and the false_type primary is used. The probes stand at namespace scope because
// templates cannot be declared inside a function.
VESKA_MEMBER_PROBE(A030)
VESKA_MEMBER_PROBE(tag0047)
VESKA_MEMBER_PROBE(A00A)
VESKA_MEMBER_PROBE(A02E)
VESKA_MEMBER_PROBE(A02F)
VESKA_MEMBER_PROBE(tag003A)
VESKA_MEMBER_PROBE(tag003F)
VESKA_MEMBER_PROBE(tag0048)
VESKA_MEMBER_PROBE(tag0049)
VESKA_MEMBER_PROBE(tag005E)
VESKA_MEMBER_PROBE(tag005F)
VESKA_MEMBER_PROBE(F01A)
VESKA_MEMBER_PROBE(F021)
VESKA_MEMBER_PROBE(S25)

TEST(Vocabulary, GapsOfTheSeriesStayEmpty) {
    // The probes do see a declared constant.
    EXPECT_TRUE(Has_A030<TAGs>::value);
    // A false result alone proves little, since a misspelt probe or the wrong class gives false
    // too. These two true cases show that the mechanism works.
    EXPECT_TRUE(Has_tag0047<SubTAGs>::value);
    EXPECT_FALSE(Has_A00A<TAGs>::value);
    EXPECT_FALSE(Has_A02E<TAGs>::value);
    EXPECT_FALSE(Has_A02F<TAGs>::value);
    // The match is on the exact name: SubTAGs declares ext003A, which does not make tag003A
    // present.
    EXPECT_FALSE(Has_tag003A<SubTAGs>::value);
    EXPECT_FALSE(Has_tag003F<SubTAGs>::value);
    EXPECT_FALSE(Has_tag0048<SubTAGs>::value);
    EXPECT_FALSE(Has_tag0049<SubTAGs>::value);
    EXPECT_FALSE(Has_tag005E<SubTAGs>::value);
    EXPECT_FALSE(Has_tag005F<SubTAGs>::value);
    EXPECT_FALSE(Has_F01A<FunctionIDs>::value);
    EXPECT_FALSE(Has_F021<FunctionIDs>::value);
    EXPECT_FALSE(Has_S25<ServiceIDs>::value);
}

}  // namespace
