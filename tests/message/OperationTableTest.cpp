#include <gtest/gtest.h>

#include <string>

#include "message/Operations.h"

namespace {

TEST(ByFunction, FindsEveryOperationByItsIdentifier) {
    for (const operations::Operation& op : operations::kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(operations::ByFunction(std::string(op.fct)), &op);
    }
}

TEST(ByFunction, FindsNothingForOtherIdentifiers) {
    // The terminal's own requests, and texts that share all but one character with an operation.
    for (const char* fct : {"F005", "F006", "F016", "", "F", "F00", "F0030", "X003", "F00f"}) {
        SCOPED_TRACE(fct);
        EXPECT_EQ(operations::ByFunction(fct), nullptr);
    }
}

}  // namespace
