// The walk itself, and the tools' reader of containers on the table every reader shares.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/ContainerWalks.h"
#include "tools/common/Container.h"
#include "tracing/ContainerWalk.h"

using testing_support::kReadsAll;
using testing_support::kWalks;
using testing_support::WalkCase;

namespace {

// The tools step over a group's length whatever it holds when they show a trace or a journal
// (GroupLength::Anything): they then read what a strict reading reads, and stop where it stops.
class ToolsReader : public ::testing::TestWithParam<WalkCase> {};

// Each case carries either kReadsAll or the position where reading must stop. For a stop, the
// position and the unread remainder are both checked, so no character is lost between what was
// read and what was not.
TEST_P(ToolsReader, StopsWhereAStrictReadingStops) {
    const WalkCase& c = GetParam();
    const common::Container read = common::Read(c.container, common::GroupLength::Anything);
    const std::string found = common::FirstValue(read, c.subTag);
    if (c.stop == kReadsAll) {
        EXPECT_TRUE(read.ok()) << read.unreadFrom;
        EXPECT_EQ(found, c.value);
        return;
    }
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.unreadFrom, c.stop);
    EXPECT_EQ(read.unread, c.container.substr(c.stop));
    // The stop may come before the wanted item, so finding nothing is accepted; a value that is
    // found must still be the right one.
    if (!found.empty()) {
        EXPECT_EQ(found, c.value);
    }
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Walks, ToolsReader, ::testing::ValuesIn(kWalks),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ToolsReader, WithDigitGroupLengthsStopsAtAGroupWhoseLengthIsNone) {
    // The first item fills positions 0 to 8, so the group starts at 9 and its length "ZZZZ" stops
    // the default reading there. With Anything, the walk steps over those four characters to 17
    // and reads 000B as "1X".
    const std::string text = "00010001XA001ZZZZ000B00021X";
    const common::Container read = common::Read(text);
    EXPECT_EQ(read.unreadFrom, 9u);
    EXPECT_EQ(common::FirstValue(read, "0001"), "X");
    EXPECT_EQ(common::FirstValue(read, "000B"), "");
    EXPECT_EQ(common::FirstValue(common::Read(text, common::GroupLength::Anything), "000B"), "1X");
}

TEST(Walk, NeverReadsPastTheTextItIsGiven) {
    // Only the first 14 characters are the container; the rest belongs to someone else.
    const std::string buffer =
        "000B0008abcdEF"
        "GH0001";
    // The value starts at 8 and declares eight characters, but the view ends at 14. Reading on
    // into the buffer would give "abcdEFGH" instead of a cut "abcdEF".
    const std::string_view text(buffer.data(), 14);
    for (walk::Lengths lengths : {walk::Lengths::Digits, walk::Lengths::AsAtoi}) {
        const walk::Step item = walk::StepAt(text, 0, lengths);
        EXPECT_EQ(item.kind, walk::Step::Kind::Item);
        EXPECT_EQ(item.value, "abcdEF");
        EXPECT_TRUE(item.cut());
        EXPECT_EQ(walk::StepAt(text, item.next(), lengths).kind, walk::Step::Kind::End);
        // From 12 only two characters remain, too few for a key; from 8 there are six, a whole key
        // and half a length.
        EXPECT_EQ(walk::StepAt(text, 12, lengths).kind, walk::Step::Kind::TagCutShort);
        EXPECT_EQ(walk::StepAt(text, 8, lengths).kind, walk::Step::Kind::LengthCutShort);
    }
}

TEST(Walk, AGroupLeadsToItsItemsOrPastThem) {
    const walk::Step group = walk::StepAt(
        "A0010009"
        "00010001x"
        "0002",
        0, walk::Lengths::Digits);
    EXPECT_EQ(group.kind, walk::Step::Kind::Group);
    EXPECT_TRUE(group.lengthRead);
    EXPECT_EQ(group.next(), 8u);
    // next() is just past the key and length, 4 + 4 = 8, where the group's items begin.
    // declaredEnd() adds the nine declared characters, giving 17, where "0002" starts.
    EXPECT_EQ(group.declaredEnd(), 17u);
    const walk::Step unread = walk::StepAt("A001ZZZZ", 0, walk::Lengths::Digits);
    EXPECT_EQ(unread.kind, walk::Step::Kind::Group);
    // An unreadable length still leaves a group with a usable next(); lengthRead is how a caller
    // can tell, and so decide whether to stop.
    EXPECT_FALSE(unread.lengthRead);
    EXPECT_EQ(unread.next(), 8u);
}

TEST(Walk, LengthFieldsHaveFourDigitsUpToTheLimit) {
    EXPECT_EQ(walk::LengthField(0), "0000");
    EXPECT_EQ(walk::LengthField(42), "0042");
    EXPECT_EQ(walk::LengthField(walk::kMaxLength), "9999");
    // The field is neither cut nor refused above the limit: it grows to five digits, which a
    // reader taking four would misread.
    EXPECT_EQ(walk::LengthField(walk::kMaxLength + 1), "10000") << "writers check the limit";
}

}  // namespace
