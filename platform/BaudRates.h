// The line rates the library knows. A configured rate outside the list runs the line at
// kDefaultRate; the doctor warns about such a rate.
#ifndef VESKA_PLATFORM_BAUDRATES_H
#define VESKA_PLATFORM_BAUDRATES_H

namespace platform {

inline constexpr int kListedRates[] = {110,   300,   600,    1200,   2400,   4800,   9600,   19200,
                                       38400, 57600, 115200, 128000, 256000, 500000, 1000000};
inline constexpr int kDefaultRate = 19200;

inline bool IsListedRate(int rate) {
    for (int listed : kListedRates)
        if (listed == rate) return true;
    return false;
}

}  // namespace platform

#endif
