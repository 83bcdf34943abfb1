#include "tools/ecr/CardNumbers.h"

#include "tracing/CardMask.h"

namespace ecr {

namespace {
bool g_show = false;
}

void ShowCardNumbers(bool show) {
    g_show = show;
}

std::string Masked(const std::string& text) {
    return g_show ? text : tracing::MaskCardNumbers(text);
}

std::string MaskedContainer(const std::string& dc) {
    return g_show ? dc : tracing::MaskContainer(dc);
}

}  // namespace ecr
