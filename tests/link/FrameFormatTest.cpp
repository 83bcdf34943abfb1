#include <gtest/gtest.h>

#include <string>

#include "link/FrameFormat.h"

namespace {

struct HeaderCase {
    size_t dataLength;
    std::string header;
};

// The length field counts the whole frame; every digit position is exercised, and a length past
// four digits keeps all of its digits.
const HeaderCase kHeaders[] = {
    {0, "DLEDLEDLEDLEDLEIX0021"},       {10, "DLEDLEDLEDLEDLEIX0031"},
    {1213, "DLEDLEDLEDLEDLEIX1234"},    {frame::kMaxData, "DLEDLEDLEDLEDLEIX2050"},
    {9978, "DLEDLEDLEDLEDLEIX9999"},    {9979, "DLEDLEDLEDLEDLEIX10000"},
    {99979, "DLEDLEDLEDLEDLEIX100000"},
};

TEST(FrameHeader, CarriesTheWholeFramesLength) {
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.dataLength);
        EXPECT_EQ(frame::Header("IX", c.dataLength), c.header);
    }
}

TEST(FrameBuild, AppendsDataAndTrailer) {
    EXPECT_EQ(frame::Build("AK", "", true), "DLEDLEDLEDLEDLEAK002166C0");
    EXPECT_EQ(frame::Build("IX", "0123456789", true), "DLEDLEDLEDLEDLEIX00310123456789FBC4");
    EXPECT_EQ(frame::Build("NK", "F01F0036666", false), "DLEDLEDLEDLEDLENK0032F01F0036666");
}

}  // namespace
