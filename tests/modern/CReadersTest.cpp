/*
 * Exercises the C functions that read containers, result codes and messages without opening a
 * terminal. Parsing fills an opaque item list, which the count, index, find and describe calls
 * then read and which the caller must free. Failures come back as status codes or null pointers,
 * and optional outputs may be passed as null. Result lookup works directly on the two output texts
 * and needs no item list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "veska_api_c.h"

namespace {

// Frees the list when the scope ends, including when a failed ASSERT leaves the test early. It
// also passes on the null that a refused parse leaves behind.
struct Items {
    VESKA_Items* items = nullptr;
    ~Items() { VESKA_freeItems(items); }
};

TEST(CParseContainer, IteratesItemsAndGroups) {
    const char raw[] =
        "00010001X"
        "A0010012"
        "000B00040000"
        "00020003a\0b";
    // The explicit size keeps the zero byte inside the last value and drops the literal's own
    // terminator.
    const std::string text(raw, sizeof raw - 1);
    Items parsed;
    size_t offset = 77;
    ASSERT_EQ(VESKA_parseContainer(text.data(), text.size(), &parsed.items, &offset), VESKA_OK);
    // A successful parse leaves the error offset alone, so 77 must survive.
    EXPECT_EQ(offset, 77u);
    ASSERT_EQ(VESKA_itemCount(parsed.items), 4u);
    const char* tags[] = {"0001", "A001", "000B", "0002"};
    const int depths[] = {0, 0, 1, 0};
    // The first item takes 8 + 1 characters, so the group starts at 9. Its 8-character header puts
    // 000B at 17, and that item's 12 characters put 0002 at 29.
    const size_t offsets[] = {0, 9, 17, 29};
    for (size_t i = 0; i < 4; ++i) {
        VESKA_Item item;
        ASSERT_EQ(VESKA_itemAt(parsed.items, i, &item), VESKA_OK);
        EXPECT_STREQ(item.tag, tags[i]);
        EXPECT_EQ(item.depth, depths[i]);
        EXPECT_EQ(item.group, i == 1 ? 1 : 0);
        EXPECT_EQ(item.offset, offsets[i]);
        // Values are terminated, but one with an embedded zero byte needs the length to be read
        // whole.
        EXPECT_EQ(item.value[item.length], '\0');
    }
    VESKA_Item last;
    ASSERT_EQ(VESKA_itemAt(parsed.items, 3, &last), VESKA_OK);
    EXPECT_EQ(std::string(last.value, last.length), std::string("a\0b", 3));
    EXPECT_EQ(VESKA_itemAt(parsed.items, 4, &last), VESKA_E_ARGUMENT);

    size_t length = 0;
    EXPECT_STREQ(VESKA_findItem(parsed.items, "000B", &length), "0000");
    EXPECT_EQ(length, 4u);
    // A group's tag has no value to find, while the item nested in it is found above.
    EXPECT_EQ(VESKA_findItem(parsed.items, "A001", nullptr), nullptr);
    EXPECT_EQ(VESKA_findItem(parsed.items, "0003", nullptr), nullptr);
}

TEST(CParseContainer, ReportsBadInputWithItsOffset) {
    const char text[] = "000800041068000B0010abc";
    Items parsed;
    size_t offset = 0;
    EXPECT_EQ(VESKA_parseContainer(text, std::strlen(text), &parsed.items, &offset),
              VESKA_E_FORMAT);
    // The first item fills 12 characters. The second announces 10 and has 3, so parsing stops at
    // its tag and keeps the item already read.
    EXPECT_EQ(offset, 12u);
    ASSERT_EQ(VESKA_itemCount(parsed.items), 1u);

    Items empty;
    // A null text is an empty container when its size is 0, and a bad argument when its size is
    // not.
    EXPECT_EQ(VESKA_parseContainer(nullptr, 0, &empty.items, nullptr), VESKA_OK);
    EXPECT_EQ(VESKA_itemCount(empty.items), 0u);
    Items refused;
    EXPECT_EQ(VESKA_parseContainer(nullptr, 4, &refused.items, nullptr), VESKA_E_ARGUMENT);
    EXPECT_EQ(refused.items, nullptr);
    EXPECT_EQ(VESKA_parseContainer(text, 4, nullptr, nullptr), VESKA_E_ARGUMENT);
    EXPECT_EQ(VESKA_itemCount(nullptr), 0u);
    EXPECT_EQ(VESKA_findItem(nullptr, "0008", nullptr), nullptr);
}

TEST(CResultOf, GivesTheCodeAndItsSource) {
    // Four characters of code and the terminator.
    char code[5] = "xxxx";
    int source = -1;
    EXPECT_EQ(VESKA_resultOf("000800041056", "000B00041056", 0, code, &source), VESKA_OK);
    EXPECT_STREQ(code, "1056");
    EXPECT_EQ(source, VESKA_SOURCE_TERMINAL);
    // Without a response the library's own code decides the source, and 106B means the wait ran
    // out.
    EXPECT_EQ(VESKA_resultOf("00080004106B", nullptr, 0, code, &source), VESKA_OK);
    EXPECT_STREQ(code, "106B");
    EXPECT_EQ(source, VESKA_SOURCE_TIMEOUT);
    EXPECT_EQ(VESKA_resultOf(nullptr, nullptr, 1, code, &source), VESKA_OK);
    EXPECT_STREQ(code, "");
    EXPECT_EQ(source, VESKA_SOURCE_ABORT_SENT);
    EXPECT_EQ(VESKA_resultOf("0008000512345", "", 0, code, nullptr), VESKA_OK);
    // A five-character result is cut to the four that fit the caller's buffer.
    EXPECT_STREQ(code, "1234");
    EXPECT_EQ(VESKA_resultOf("", "", 0, nullptr, &source), VESKA_E_ARGUMENT);
}

TEST(CResultMessages, AreTheTableTexts) {
    EXPECT_STREQ(VESKA_resultMessage("1100"), "Datacontainer vide.");
    EXPECT_STREQ(VESKA_resultMessageEnglish("1100"), "Empty data container.");
    EXPECT_STREQ(VESKA_resultMessage("106C"), "Op\xC3\xA9ration impossible : TPE occup\xC3\xA9");
    EXPECT_EQ(VESKA_resultMessage("106D"), nullptr);
    EXPECT_EQ(VESKA_resultMessageEnglish("9999"), nullptr);
    EXPECT_EQ(VESKA_resultMessage(nullptr), nullptr);
}

}  // namespace

namespace {

TEST(CDescribeItems, MasksCardNumbers) {
    const char text[] = "002100164111111111111111";
    VESKA_Items* items = nullptr;
    ASSERT_EQ(VESKA_parseContainer(text, sizeof text - 1, &items, nullptr), VESKA_OK);
    char* described = nullptr;
    ASSERT_EQ(VESKA_describeItems(items, &described), VESKA_OK);
    EXPECT_STREQ(described, "0021 = \"411111******1111\"\n");
    VESKA_freeString(described);
    VESKA_freeItems(items);
    EXPECT_EQ(VESKA_describeItems(nullptr, &described), VESKA_E_ARGUMENT);
    // The pointer still held the freed string, so this shows that a refused call resets it to
    // null.
    EXPECT_EQ(described, nullptr);
}

}  // namespace
