// The counting operator new of alloc_count.hpp.  A unit of its own: a
// caller that saw this delete beside its own inlined new could not tell
// that the pair matches (GCC's -Wmismatched-new-delete).
#include "bench/support/alloc_count.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
uint64_t g_new_calls = 0; // operator new calls so far
}

uint64_t
vorlane_bench::new_calls()
{
  return g_new_calls;
}

void *
operator new (std::size_t n)
{
  ++g_new_calls;
  if (void *p = std::malloc (n ? n : 1)) return p;
  throw std::bad_alloc();
}

void
operator delete (void *p) noexcept
{
  std::free (p);
}

void
operator delete (void *p, std::size_t) noexcept
{
  std::free (p);
}
