// Whether this test program was built with AddressSanitizer: it keeps freed memory in
// quarantine and makes every instruction slower, so resident sizes and durations that the
// library bounds say less there.
#ifndef VESKA_TESTS_SUPPORT_SANITIZERS_H
#define VESKA_TESTS_SUPPORT_SANITIZERS_H

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace testing_support

#endif
