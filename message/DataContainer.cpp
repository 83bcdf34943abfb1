#include <string>
#include <utility>

#include "message/CPostProcess.h"
#include "tracing/CTracing.h"
#include "tracing/ContainerWalk.h"
#include "tracing/TraceTexts.h"

namespace text = tracing::text;

std::string CPostProcess::getTagValue(std::string* container, std::string subTag) {
    if (container == nullptr) return std::string();
    using Kind = walk::Step::Kind;
    // The first item with the tag wins, in a group or not; the walk ends where it cannot go on
    // (a negative length would step backwards). A value cut short is what the text holds of it.
    for (size_t pos = 0;;) {
        // Four digits read the same either way; atoi is asked only about the other fields.
        walk::Step step = walk::StepAt(*container, pos, walk::Lengths::Digits);
        if (!step.lengthRead) step = walk::StepAt(*container, pos, walk::Lengths::AsAtoi);
        if (step.kind == Kind::Item && step.tag == subTag) return std::string(step.value);
        if (step.kind != Kind::Item && step.kind != Kind::Group) return std::string();
        pos = step.next();
    }
}

void CPostProcess::addTagLength(std::string* container, std::string tag, int length) {
    if (container == nullptr) return;
    // A length field has four digits; a longer value cannot be carried.
    if (length < 0 || length > static_cast<int>(walk::kMaxLength)) {
        g_tracer->Trace(text::kProcessPrefix, text::kInvalidLength, std::to_string(length), 255);
        return;
    }
    // Within the limit a length has exactly four digits.
    const char field[walk::kLengthSize] = {
        static_cast<char>('0' + length / 1000), static_cast<char>('0' + length / 100 % 10),
        static_cast<char>('0' + length / 10 % 10), static_cast<char>('0' + length % 10)};
    container->append(tag);
    container->append(field, sizeof field);
}

void CPostProcess::addTagValue(std::string* container, std::string tag, std::string value) {
    if (container == nullptr) return;
    if (value.size() > walk::kMaxLength) {
        g_tracer->Trace(text::kProcessPrefix, text::kValueTooLong, std::to_string(value.size()),
                        255);
        return;
    }
    addTagLength(container, std::move(tag), static_cast<int>(value.size()));
    container->append(value);
}
