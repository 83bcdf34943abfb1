#ifndef VESKA_LINK_CTIMER_H
#define VESKA_LINK_CTIMER_H

#include <cstdint>

// Milliseconds elapsed since Start, right across one wrap of the 32-bit tick counter.
class CTimer {
  public:
    CTimer() = default;
    virtual ~CTimer() = default;

    uint32_t Start();
    int32_t Elapsed();

  protected:
    virtual uint32_t Now();

    uint32_t startTicks = 0;
    uint32_t lastTicks = 0;
};

#endif
