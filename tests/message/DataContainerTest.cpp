/*
 * Checks how items are read from and appended to a data container, a flat text where an item is a
 * four-character tag, a four-digit decimal length and the value. The lookup runs over the shared
 * walk table, the appends over a local table whose results are read back through the same lookup.
 * Calls go through the global g_postProcess, and a container is passed by pointer and edited in
 * place. The refusal test also depends on the global tracer, whose output it reads through a
 * Workspace.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "message/CPostProcess.h"
#include "tests/support/ContainerWalks.h"
#include "tests/support/TraceEntries.h"
#include "tests/support/Workspace.h"
#include "tracing/CTracing.h"

using testing_support::EntriesStartingWith;
using testing_support::kWalks;
using testing_support::WalkCase;
using testing_support::Workspace;

namespace {

class GetTagValue : public ::testing::TestWithParam<WalkCase> {};

TEST_P(GetTagValue, WalksTheContainer) {
    const WalkCase& c = GetParam();
    std::string container = c.container;
    EXPECT_EQ(g_postProcess->getTagValue(&container, c.subTag), c.value);
    // The lookup takes a mutable pointer, so this pins that reading leaves the text unchanged.
    EXPECT_EQ(container, c.container);
}

INSTANTIATE_TEST_SUITE_P(Walks, GetTagValue, ::testing::ValuesIn(kWalks),
                         [](const auto& test) { return std::string(test.param.name); });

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

// The length counts the value alone: 0008 with 1068 becomes 0008, 0004, 1068. An empty value still
// writes its header, 00060000, and 9999 is the longest length four digits can hold.
const AddCase kAdds[] = {
    {"ResultItem", "", "0008", "1068", "000800041068"},
    {"EmptyValue", "", "0006", "", "00060000"},
    {"Appended", "000800041068", "000B", "0000", "000800041068000B00040000"},
    {"EveryDigitPosition", "", "0001", std::string(1234, 'v'), "00011234" + std::string(1234, 'v')},
    {"LongestValue", "", "0001", std::string(9999, 'v'), "00019999" + std::string(9999, 'v')},
};

class AddTagValue : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddTagValue, AppendsOneItem) {
    const AddCase& c = GetParam();
    std::string container = c.before;
    g_postProcess->addTagValue(&container, c.tag, c.value);
    EXPECT_EQ(container, c.after);
    EXPECT_EQ(g_postProcess->getTagValue(&container, c.tag), c.value);
}

INSTANTIATE_TEST_SUITE_P(Items, AddTagValue, ::testing::ValuesIn(kAdds),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AddTagLength, AppendsKeyAndFourDigitLength) {
    std::string container = "X";
    // Writes a header without a value, so the caller must append the announced characters itself.
    // Length 20 is padded to 0020, and the leading X shows that existing text is kept.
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
    g_postProcess->addTagValue(&container, "0001", std::string(10000, 'v'));
    g_postProcess->addTagLength(&container, "0002", 10000);
    g_postProcess->addTagLength(&container, "0003", -1);
    EXPECT_EQ(container, "000800041068");
    std::string log = ws.traceText();
    // One entry per refused call, in call order; the rejected length is written as given, even
    // when negative.
    EXPECT_EQ(EntriesStartingWith(log, "addTag"),
              (std::vector<std::string>{"addTagValue - Valeur trop longue : 10000",
                                        "addTagLength - Longueur invalide : 10000",
                                        "addTagLength - Longueur invalide : -1"}))
        << log;
}

}  // namespace
