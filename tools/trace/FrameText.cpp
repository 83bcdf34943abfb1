#include "tools/trace/FrameText.h"

#include <cctype>

#include "link/Checksum.h"
#include "link/FrameFormat.h"
#include "message/VeskaConsts.h"

namespace trace {

namespace {

constexpr size_t kMarker = frame::kMarkerLength;
constexpr size_t kLengthField = 4;

bool digits(const std::string& s) {
    if (s.size() != kLengthField) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Reads the length field at pos and the data, trailer and extra after it.
void readCounted(const std::string& text, size_t pos, const std::string& head, FrameText& f) {
    if (text.size() < pos + kLengthField) return;
    std::string len = text.substr(pos, kLengthField);
    if (!digits(len)) {
        f.extra = text.substr(pos);
        return;
    }
    f.length = std::stoi(len);
    pos += kLengthField;
    size_t want = f.length > frame::kHeaderLength ? f.length - frame::kHeaderLength : 0;
    f.data = text.substr(pos, want);
    f.complete = f.data.size() == want;
    pos += f.data.size();
    if (!f.complete) return;
    if (text.size() >= pos + frame::kTrailerLength) {
        std::string t = text.substr(pos, frame::kTrailerLength);
        // Only a trailer that matches is known to be one: anything else may be another
        // entry's piece that landed here.
        std::string counted = head + len + f.data;
        if (!head.empty() && FrameTrailer(counted) == t) {
            f.trailer = t;
            f.trailerOk = true;
            pos += frame::kTrailerLength;
        }
    }
    f.extra = text.substr(pos);
}

}  // namespace

FrameText ParseFrame(const std::string& text) {
    FrameText f;
    f.marker = text.compare(0, kMarker, VeskaConsts::Trames::DLE) == 0;
    if (text.size() >= kMarker + 2) f.type = text.substr(kMarker, 2);
    if (text.size() < frame::kHeaderLength) return f;
    readCounted(text, kMarker + 2, text.substr(0, kMarker + 2), f);
    if (f.complete && !f.trailerOk && f.extra.size() == frame::kTrailerLength) {
        // A trailer that does not match (the receiver says so on a line of its own).
        f.trailer = f.extra;
        f.extra.clear();
    }
    return f;
}

FrameText ParseFramePieces(const std::string& text) {
    FrameText f;
    size_t pos = 0;
    std::string head;
    if (text.compare(0, kMarker, VeskaConsts::Trames::DLE) == 0) {
        f.marker = true;
        f.type = text.substr(kMarker, 2);
        head = text.substr(0, kMarker + 2);
        pos = kMarker + 2;
    }
    readCounted(text, pos, head, f);
    if (!f.marker && f.complete && f.extra.size() >= frame::kTrailerLength) {
        // Without the marker piece the type is not written; a trailer tells it.
        std::string len = text.substr(0, kLengthField);
        for (const char* type :
             {VeskaConsts::Trames::IX, VeskaConsts::Trames::AK, VeskaConsts::Trames::NK}) {
            std::string counted = std::string(VeskaConsts::Trames::DLE) + type + len + f.data;
            if (FrameTrailer(counted) == f.extra.substr(0, frame::kTrailerLength)) {
                f.type = type;
                f.trailer = f.extra.substr(0, frame::kTrailerLength);
                f.trailerOk = true;
                f.extra.erase(0, frame::kTrailerLength);
                break;
            }
        }
    }
    return f;
}

}  // namespace trace
