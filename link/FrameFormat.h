// The frame on the line: start marker, 2-letter type, 4-digit length counting the whole frame,
// data, and a 4-character trailer when the checksum is on. Shared by the library and the
// terminal simulator, so both speak exactly the same frames.
#ifndef VESKA_LINK_FRAMEFORMAT_H
#define VESKA_LINK_FRAMEFORMAT_H

#include <string>
#include <string_view>

namespace frame {

constexpr int kMarkerLength = 15;
constexpr int kHeaderLength = 21;
constexpr int kMaxLength = 2050;
constexpr int kMaxData = kMaxLength - kHeaderLength;  // 2029
constexpr int kTrailerLength = 4;
// The message a frame carries begins with its 3-character header and 4-character function; the
// data container follows, up to kMaxContainer characters.
constexpr int kMessageHeadLength = 7;
constexpr int kMaxContainer = kMaxData - kMessageHeadLength;  // 2022

// Marker, type and the 4-digit length of a frame carrying dataLength characters.
std::string Header(std::string_view type, size_t dataLength);
std::string Build(std::string_view type, std::string_view data, bool withTrailer);

}  // namespace frame

#endif
