// The malloc counter of alloc_count.hpp: the link-time wraps of malloc,
// calloc and realloc (their target adds the -Wl,--wrap options).
#include <cstddef>

#include "bench/support/alloc_count.hpp"

namespace {
uint64_t g_malloc_calls = 0; // wrapped calls so far
}

uint64_t
vorlane_bench::malloc_calls()
{
  return g_malloc_calls;
}

extern "C" {
void *__real_malloc (size_t);
void *__real_calloc (size_t, size_t);
void *__real_realloc (void *, size_t);

void *
__wrap_malloc (size_t n)
{
  g_malloc_calls++;
  return __real_malloc (n);
}

void *
__wrap_calloc (size_t n, size_t s)
{
  g_malloc_calls++;
  return __real_calloc (n, s);
}

void *
__wrap_realloc (void *p, size_t n)
{
  g_malloc_calls++;
  return __real_realloc (p, n);
}
}
