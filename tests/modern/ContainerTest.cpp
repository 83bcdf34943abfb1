/*
 * Checks the C++ container class: parsing a text into items and groups, building one item by item,
 * and describing it for a reader. Parsing has a throwing form and one that reports the reason and
 * offset, and both must agree on where they stopped. Built containers are compared with a parse of
 * their own raw text, so depths and offsets have to match either way. The walk table is shared
 * with the tests of the binary interface's lookup.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ContainerWalks.h"
#include "veska/Container.h"

using testing_support::kReadsAll;
using testing_support::kWalks;
using testing_support::WalkCase;
using veska::Container;
using veska::Item;

namespace {

// The parser and the binary interface's lookup read the same texts: the parser accepts what a
// strict reading reads to the end and finds there what the lookup finds; it refuses the rest at
// the item that could not be read, with the reason, and what it read before never contradicts
// the lookup.
class ParserAndWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ParserAndWalk, FindTheSameValue) {
    const WalkCase& c = GetParam();
    Container parsed;
    std::string error;
    // A recognisable starting value: a refused text must replace it with the position of the
    // unreadable item.
    size_t offset = 99;
    const bool accepted = Container::tryParse(c.container, &parsed, &error, &offset);
    if (c.stop == kReadsAll) {
        ASSERT_TRUE(accepted) << error << " at " << offset;
        EXPECT_EQ(parsed.value(c.subTag), c.value);
        EXPECT_EQ(parsed.raw(), c.container);
        EXPECT_NO_THROW(Container::parse(c.container));
        return;
    }
    ASSERT_FALSE(accepted);
    EXPECT_EQ(error, c.why);
    EXPECT_EQ(offset, c.stop);
    // A refused parse still leaves the readable beginning in the output, up to but not including
    // the item at the stop.
    EXPECT_EQ(parsed.raw(), c.container.substr(0, c.stop));
    // The tag may be missing here, as the parser stopped early; a value that is found must still
    // be the lookup's.
    if (auto found = parsed.find(c.subTag)) {
        EXPECT_EQ(*found, c.value);
    }
    // The throwing form must give the same reason and position, joined in its message.
    try {
        Container::parse(c.container);
        FAIL() << "parsed";
    } catch (const veska::ParseError& e) {
        EXPECT_EQ(e.offset(), c.stop);
        EXPECT_EQ(std::string(e.what()),
                  std::string(c.why) + " at offset " + std::to_string(c.stop));
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, ParserAndWalk, ::testing::ValuesIn(kWalks),
                         [](const auto& test) { return std::string(test.param.name); });

// Flattens a container to one line per item, as depth, tag, value and offset: "1 000B=0000 @17" is
// an item inside one group, and a slash after the tag marks a group.
std::vector<std::string> shape(const Container& c) {
    std::vector<std::string> out;
    for (const Item& i : c)
        out.push_back(std::to_string(i.depth) + " " + i.tag + (i.group ? "/" : "=" + i.value) +
                      " @" + std::to_string(i.offset));
    return out;
}

TEST(Groups, HoldTheBytesTheirLengthCounts) {
    // An item, a group of two, an item after the group, a group holding a group.
    const std::string text =
        "00010001X"
        "A0010021"
        "000B00040000"
        "00020001Y"
        "00030001Z"
        "A0020017"
        "A0030009"
        "00040001W";
    Container c = Container::parse(text);
    // A001 counts 21 characters, 12 for 000B and 9 for 0002. Its content starts at 17 and ends at
    // 38, where 0003 is back at depth 0. A002 counts 17: the 8-character header of A003 and its 9
    // characters of content.
    EXPECT_EQ(shape(c), (std::vector<std::string>{"0 0001=X @0", "0 A001/ @9", "1 000B=0000 @17",
                                                  "1 0002=Y @29", "0 0003=Z @38", "0 A002/ @47",
                                                  "1 A003/ @55", "2 0004=W @63"}));
    // Lookup by tag reaches into nested groups.
    EXPECT_EQ(c.value("0004"), "W");
    EXPECT_FALSE(c.find("A001").has_value()) << "group tags are never values";
}

TEST(Groups, WithALengthThatDoesNotFitRunToTheEnd) {
    // "0004" would cut the first item in two; "ZZZZ" is no length at all.
    for (const std::string length : {"0004", "ZZZZ", "0999"}) {
        // The header is followed by 12 + 9 = 21 characters, so 0999 counts too many. In all three
        // cases the group takes everything up to the end, and 0002 stays at depth 1.
        Container c = Container::parse("A001" + length + "000B00040000" + "00020001Y");
        EXPECT_EQ(shape(c),
                  (std::vector<std::string>{"0 A001/ @0", "1 000B=0000 @8", "1 0002=Y @20"}))
            << length;
    }
}

TEST(Build, WritesTheItemsAndGroups) {
    Container c;
    c.add("0004", "000000001250").group("A001", {{"000B", "0000"}, {"0002", ""}}).add("0003", "Z");
    // The group's length is 20, 12 for 000B and 8 for the empty 0002, whose header still counts.
    EXPECT_EQ(c.raw(),
              "00040012000000001250A0010020000B0004000000020000"
              "00030001Z");
    // Offsets computed while building must equal those found by parsing.
    EXPECT_EQ(shape(c), shape(Container::parse(c.raw())));
    EXPECT_EQ(Container::parse(c.raw()), c);

    Container outer;
    outer.group("A002", Container().group("A003", Container().add("0001", "x")));
    // Lengths grow outwards: 9 for the item, then 8 + 9 = 17 for the group around it.
    EXPECT_EQ(outer.raw(), "A0020017A003000900010001x");
    EXPECT_EQ(shape(outer), shape(Container::parse(outer.raw())));
}

TEST(Build, KeepsToFourDigitLengths) {
    const std::string longest(Container::kMaxLength, 'v');
    Container c;
    c.add("0001", longest);
    EXPECT_EQ(c.raw().substr(0, 8), "00019999");
    EXPECT_THROW(Container().add("0001", longest + "v"), std::length_error);
    Container big;
    // With its 8-character header this item makes exactly 9999, the most a group can hold.
    big.add("0001", std::string(Container::kMaxLength - 8, 'v'));
    EXPECT_NO_THROW(Container().group("A001", big));
    // An empty item still adds 8 characters, which brings the content to 10007 and over the limit.
    big.add("0002", "");
    EXPECT_THROW(Container().group("A001", big), std::length_error);
}

TEST(Build, RefusesTagsOfTheWrongShape) {
    // A001 has the right size but belongs to a group, so adding it as an item is refused.
    for (const char* tag : {"", "000", "00001", "A001"})
        EXPECT_THROW(Container().add(tag, "x"), std::invalid_argument) << tag;
    for (const char* tag : {"0001", "A00", "B001"})
        EXPECT_THROW(Container().group(tag, Container()), std::invalid_argument) << tag;
}

TEST(Parse, NeverReadsPastTheEndOfItsText) {
    const std::string buffer = "000B0008abcdEFGH";
    // The view ends after abcd although the item announces 8 characters. The missing four do exist
    // in the buffer behind it, so reading beyond the view would wrongly succeed.
    EXPECT_THROW(Container::parse(std::string_view(buffer.data(), 12)), veska::ParseError);
    EXPECT_EQ(Container::parse(std::string_view(buffer.data(), 16)).value("000B"), "abcdEFGH");
}

TEST(Parse, KeepsEveryByteOfAValue) {
    // A zero byte, a lone high byte and a carriage return: values are bytes, not validated text.
    const std::string value("a\0b\xE9\x0d", 5);
    Container c = Container::parse(std::string("00010005", 8) + value);
    EXPECT_EQ(c.value("0001"), value);
}

TEST(Describe, MasksCardNumbersAndEscapesControlBytes) {
    Container c;
    c.add("0021", "4111111111111111")     // passes the Luhn check
        .add("0022", "4111111111111112")  // does not
        .group("A001", {{"0010", "TOTAL\r\n12,50 \xE2\x82\xAC \"x\""}});
    // A masked number keeps its first six and last four digits. Nested items are indented by two
    // blanks, control bytes become hexadecimal escapes, quotes get a backslash, and the UTF-8 euro
    // sign passes through.
    EXPECT_EQ(c.describe(),
              "0021 = \"411111******1111\"\n"
              "0022 = \"4111111111111112\"\n"
              "A001 (group)\n"
              "  0010 = \"TOTAL\\x0D\\x0A12,50 \xE2\x82\xAC \\\"x\\\"\"\n");
    EXPECT_EQ(c.value("0021"), "4111111111111111") << "only the description is masked";
}

}  // namespace
