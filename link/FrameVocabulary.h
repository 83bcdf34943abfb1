// The frame types on the line and the statuses the link layer hands upward. They keep their
// VeskaConsts names: message/VeskaConsts.h, which hosts and the upper layers read, includes
// this file, so the link layer needs nothing from above it.
#ifndef VESKA_LINK_FRAMEVOCABULARY_H
#define VESKA_LINK_FRAMEVOCABULARY_H

namespace VeskaConsts {

class Trames {
  public:
    virtual ~Trames() = default;
    static constexpr const char* IX = "IX";
    static constexpr const char* AK = "AK";
    static constexpr const char* NK = "NK";
    static constexpr const char* OT = "OT";
    static constexpr const char* DLE = "DLEDLEDLEDLEDLE";
};

class Responses {
  public:
    virtual ~Responses() = default;
    static constexpr int OK = 0;
    static constexpr int TIMEOUT = -1;
    static constexpr int FAILURE = -2;
    static constexpr int EOT = -3;
    static constexpr int ACK = -4;
    static constexpr int NAK = -5;
    static constexpr int CRC_ERROR = -6;
    static constexpr int IO_ERROR = -10;
    static constexpr int FORMAT_ERROR = 4444;
    static constexpr int DSYNC = 6666;
    // Connection modes.
    static constexpr int RS232 = 1;
    static constexpr int TCP = 2;
};

}  // namespace VeskaConsts

#endif
