#ifndef VESKA_LINK_CHECKSUM_H
#define VESKA_LINK_CHECKSUM_H

#include <string>
#include <string_view>

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no reflection, no final XOR).
unsigned short Crc16Ccitt(std::string_view bytes);

// The 4-character frame trailer: the checksum as upper-case hexadecimal digits.
std::string FrameTrailer(std::string_view countedPart);

#endif
