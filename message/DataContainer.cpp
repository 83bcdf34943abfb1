#include <cstdio>
#include <cstdlib>
#include <string>

#include "message/CPostProcess.h"
#include "tracing/CTracing.h"

namespace {
constexpr size_t kKey = 4;
constexpr size_t kLength = 4;
constexpr int kMaxItemLength = 9999;
}  // namespace

std::string CPostProcess::getTagValue(std::string* container, std::string subTag) {
    if (container == nullptr) return std::string();
    const std::string& dc = *container;
    size_t pos = 0;
    while (pos < dc.size()) {
        std::string tag = dc.substr(pos, kKey);
        pos += kKey;
        if (tag[0] == 'A') {
            pos += kLength;
            continue;
        }
        if (pos + kLength > dc.size()) break;
        char lengthText[kLength + 1] = {dc[pos], dc[pos + 1], dc[pos + 2], dc[pos + 3], '\0'};
        int length = std::atoi(lengthText);
        pos += kLength;
        // A negative length would step backwards: the walk ends there.
        if (length < 0) break;
        if (tag == subTag) return dc.substr(pos, static_cast<size_t>(length));
        pos += static_cast<size_t>(length);
    }
    return std::string();
}

void CPostProcess::addTagLength(std::string* container, std::string tag, int length) {
    if (container == nullptr) return;
    // A length field has four digits; a longer value cannot be carried.
    if (length < 0 || length > kMaxItemLength) {
        g_tracer->Trace("CProcess::", "addTagLength - Longueur invalide : ", std::to_string(length),
                        255);
        return;
    }
    char strLen[8];
    snprintf(strLen, sizeof strLen, "%04d", length);
    container->append(tag);
    container->append(strLen);
}

void CPostProcess::addTagValue(std::string* container, std::string tag, std::string value) {
    if (container == nullptr) return;
    if (value.size() > static_cast<size_t>(kMaxItemLength)) {
        g_tracer->Trace(
            "CProcess::", "addTagValue - Valeur trop longue : ", std::to_string(value.size()), 255);
        return;
    }
    addTagLength(container, tag, static_cast<int>(value.size()));
    container->append(value);
}
