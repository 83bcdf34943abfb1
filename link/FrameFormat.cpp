#include "link/FrameFormat.h"

#include <cstdio>

#include "link/Checksum.h"
#include "link/FrameVocabulary.h"

namespace frame {

std::string Header(std::string_view type, size_t dataLength) {
    const size_t length = dataLength + kHeaderLength;
    std::string out;
    // The caller appends the data and the trailer: one allocation for the whole frame.
    out.reserve(length + kTrailerLength);
    out.append(VeskaConsts::Trames::DLE, kMarkerLength);
    out.append(type);
    if (length <= 9999) {
        // Every frame the line can carry: four digits without a trip through printf.
        const char digits[4] = {
            static_cast<char>('0' + length / 1000), static_cast<char>('0' + length / 100 % 10),
            static_cast<char>('0' + length / 10 % 10), static_cast<char>('0' + length % 10)};
        out.append(digits, sizeof digits);
    } else {
        char len[16];
        snprintf(len, sizeof len, "%04d", static_cast<int>(length));
        out.append(len);
    }
    return out;
}

std::string Build(std::string_view type, std::string_view data, bool withTrailer) {
    std::string out = Header(type, data.size());
    out.append(data);
    if (withTrailer) out.append(FrameTrailer(out));
    return out;
}

}  // namespace frame
