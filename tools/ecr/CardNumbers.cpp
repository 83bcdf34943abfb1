/*
 * Masks card numbers in texts, items and containers through the tracing helpers, or returns them
 * unchanged once ShowCardNumbers(true) has been called.
 */
#include "tools/ecr/CardNumbers.h"

#include "tracing/CardMask.h"

namespace ecr {

namespace {
// One process-wide switch without a lock.
bool g_show = false;
}

void ShowCardNumbers(bool show) {
    g_show = show;
}

std::string Masked(const std::string& text) {
    return g_show ? text : tracing::MaskCardNumbers(text);
}

std::string MaskedItem(const std::string& key, const std::string& value) {
    return g_show ? value : tracing::MaskItem(key, value);
}

std::string MaskedContainer(const std::string& dc) {
    return g_show ? dc : tracing::MaskContainer(dc);
}

}  // namespace ecr
