#include <gtest/gtest.h>

#include <string>

#include "link/Checksum.h"

namespace {

struct Vector {
    std::string bytes;
    unsigned short crc;
    std::string trailer;
};

// Reference values of CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final XOR).
const Vector kVectors[] = {
    {"123456789", 0x29B1, "29B1"},  // the check value of the algorithm
    {"", 0xFFFF, "FFFF"},           // nothing counted: the initial value
    {"J", 0x087E, "087E"},          // zero-padded, upper-case digits
    {"DLEDLEDLEDLEDLEIX00310123456789", 0xFBC4, "FBC4"},
    {std::string("\x00\xFF", 2), 0x03FF, "03FF"},  // 8-bit and NUL bytes are counted as they are
};

TEST(Checksum, MatchesTheReferenceVectors) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.trailer);
        EXPECT_EQ(Crc16Ccitt(v.bytes), v.crc);
        EXPECT_EQ(FrameTrailer(v.bytes), v.trailer);
    }
}

}  // namespace
