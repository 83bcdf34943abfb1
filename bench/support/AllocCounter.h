// Counts heap allocations made by the calling thread between start and stop. Every malloc,
// calloc and realloc of the program (operator new included) passes through the counter, so
// allocations inside the shared library are seen too; other threads are not counted.
#ifndef VESKA_BENCH_ALLOCCOUNTER_H
#define VESKA_BENCH_ALLOCCOUNTER_H

namespace bench {

void StartCountingAllocations();
// Allocations of this thread since StartCountingAllocations.
long StopCountingAllocations();

}  // namespace bench

#endif
