#include "link/FrameFormat.h"

#include <cstdio>

#include "link/Checksum.h"
#include "link/FrameVocabulary.h"

namespace frame {

std::string Header(std::string_view type, size_t dataLength) {
    char len[16];
    snprintf(len, sizeof len, "%04d", static_cast<int>(dataLength + kHeaderLength));
    std::string out(VeskaConsts::Trames::DLE);
    out.append(type);
    out.append(len);
    return out;
}

std::string Build(std::string_view type, std::string_view data, bool withTrailer) {
    std::string out = Header(type, data.size());
    out.append(data);
    if (withTrailer) out.append(FrameTrailer(out));
    return out;
}

}  // namespace frame
