/*
 * Turns seconds into 32-bit milliseconds, multiplying unsigned so that a large count wraps instead
 * of overflowing.
 */
#include "tools/ecr/doctor/Config.h"

namespace doctor {

int32_t toMs(int seconds) {
    return static_cast<int32_t>(static_cast<uint32_t>(seconds) * 1000u);
}

}  // namespace doctor
