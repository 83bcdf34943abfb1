/*
 * Computes a frame's checksum bit by bit, without a table, and renders it as text.
 */
#include "link/Checksum.h"

#include <cstdio>

unsigned short Crc16Ccitt(std::string_view bytes) {
    unsigned int crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<unsigned int>(static_cast<unsigned char>(c)) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        crc &= 0xFFFF;
    }
    return static_cast<unsigned short>(crc);
}

std::string FrameTrailer(std::string_view countedPart) {
    char buf[8];
    // Zeros pad on the left: 0x1F gives "001F", so the trailer keeps its four characters.
    snprintf(buf, sizeof buf, "%04X", Crc16Ccitt(countedPart));
    return buf;
}
