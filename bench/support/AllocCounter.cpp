#include "bench/support/AllocCounter.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {

// Plain thread-local storage of the executable: reading it never allocates.
thread_local bool t_counting = false;
thread_local long t_count = 0;

inline void count() {
    if (t_counting) ++t_count;
}

}  // namespace

// glibc's allocator underneath; only the entry points are wrapped, so free() stays glibc's.
extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
    count();
    return __libc_realloc(p, size);
}
}

namespace bench {

void StartCountingAllocations() {
    t_count = 0;
    t_counting = true;
}

long StopCountingAllocations() {
    t_counting = false;
    return t_count;
}

}  // namespace bench
