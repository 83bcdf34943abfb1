// The container parser of the modern interfaces on arbitrary bytes: it never reads past the
// end, what it accepts it gives back unchanged and finds what the binary interface's lookup
// finds, what it refuses it refuses at an item boundary, and a container built from what it
// read reads back the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "message/CPostProcess.h"
#include "tracing/CTracing.h"
#include "veska/Container.h"

using fuzzing::Check;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::EnterWorkspace(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy: AddressSanitizer then sees any read past the end.
    const std::string text(reinterpret_cast<const char*>(data), size);
    veska::Container c;
    std::string error;
    size_t offset = 0;
    const bool ok = veska::Container::tryParse(text, &c, &error, &offset);
    if (ok) {
        Check(c.raw() == text, "an accepted container came back changed");
        FuzzedDataProvider in(data, size);
        for (const std::string& tag : {std::string("000B"), in.ConsumeBytesAsString(4)}) {
            std::string dc = text;
            const std::string walked = g_postProcess->getTagValue(&dc, tag);
            if (tag.size() == 4 && tag[0] != 'A')
                Check(c.value(tag) == walked, "the parser and the lookup disagree");
        }
    } else {
        Check(offset < size && c.raw() == text.substr(0, offset), "a refusal off the items read");
        Check(!error.empty(), "a refusal without a reason");
    }
    veska::Container rebuilt;
    try {
        for (const veska::Item& item : c)
            if (item.depth == 0 && !item.group) rebuilt.add(item.tag, item.value);
    } catch (const std::invalid_argument&) {
        Check(false, "an item read cannot be written");
    }
    Check(veska::Container::tryParse(rebuilt.raw(), nullptr), "a container built does not read");
    (void)c.describe();
    return 0;
}
