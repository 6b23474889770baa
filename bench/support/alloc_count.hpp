// Benchmark support: counts allocations, so that a benchmark can show how
// many its timed part made.  Two units, each linked only by the programs
// that count (the counting would otherwise reach every peer's allocations):
//
// - alloc_count.cpp (CMake target vorlane_bench_alloc_count) replaces the
//   global operator new and delete; new_calls() counts operator new.
// - malloc_count.cpp (target vorlane_bench_malloc_count, which holds the
//   first as well) wraps malloc, calloc and realloc at link time
//   (-Wl,--wrap=...), so it sees the C modules' calls, and through the
//   replaced operator new, which allocates with std::malloc, every
//   operator new too; malloc_calls() counts them all.  Such a program reads
//   malloc_calls() only: new_calls() is already part of it.
#ifndef VORLANE_BENCH_SUPPORT_ALLOC_COUNT_HPP
#define VORLANE_BENCH_SUPPORT_ALLOC_COUNT_HPP

#include <cstdint>

namespace vorlane_bench {

// Calls of the global operator new since the program started.
uint64_t new_calls();

// Calls of malloc, calloc and realloc from the program's own objects and
// archives (operator new's included) since the program started.
uint64_t malloc_calls();

} // namespace vorlane_bench

#endif
