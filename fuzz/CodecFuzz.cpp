// Application messages and data containers on arbitrary bytes: Depil splits any message, the
// container walk finds values only inside the container, an item built by addTagValue is found
// again, and the trace's masking of card numbers keeps every character but digits of values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "message/CPostProcess.h"
#include "tracing/CTracing.h"
#include "tracing/CardMask.h"

using fuzzing::Check;

namespace {

void checkMasked(const std::string& original, const std::string& masked) {
    Check(masked.size() == original.size(), "masking changed the length");
    for (size_t i = 0; i < original.size(); ++i) {
        if (masked[i] == original[i]) continue;
        Check(masked[i] == '*' && original[i] >= '0' && original[i] <= '9',
              "masking changed a character that is not a digit");
    }
}

void checkWalk(std::string dc, const std::string& subTag) {
    const std::string value = g_postProcess->getTagValue(&dc, subTag);
    if (subTag.size() != 4) Check(value.empty(), "found a sub-tag that is not 4 characters");
    Check(value.size() <= 9999, "a value longer than a length field can say");
    Check(value.empty() || dc.find(value) != std::string::npos,
          "a value from outside the container");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::EnterWorkspace(argc, argv);
    g_tracer->SetTraceMode(255);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);

    std::string fct = "previous", dc = "previous";
    const int r = g_postProcess->Depil(message, &fct, &dc);
    if (message.size() < 7) {
        Check(r == -1 && fct.empty() && dc.empty(), "a short message was not refused");
    } else {
        Check(r == 0 && fct == message.substr(3, 4) && dc == message.substr(7),
              "Depil split the message wrongly");
    }

    FuzzedDataProvider in(data, size);
    const std::string wanted = in.ConsumeBytesAsString(4);
    for (const std::string& subTag :
         {std::string("000B"), std::string("0008"), wanted, std::string("000"), std::string()})
        checkWalk(dc, subTag);

    // An item put in front of any container is the first one the walk meets.
    const std::string value = dc.substr(0, 64);
    std::string built;
    g_postProcess->addTagValue(&built, "0008", value);
    Check(built.size() == 8 + value.size(), "addTagValue built a wrong item");
    std::string withItem = built + dc;
    Check(g_postProcess->getTagValue(&withItem, "0008") == value, "the item built is not found");

    const std::string maskedMessage = tracing::MaskMessage(message);
    checkMasked(message, maskedMessage);
    Check(tracing::MaskMessage(maskedMessage) == maskedMessage, "masking twice masks more");
    checkMasked(message, tracing::MaskContainer(message));
    checkMasked(message, tracing::MaskFrame(message));
    return 0;
}
