// Replaces the global operator new to count heap allocations; kept in its
// own file so no caller sees both the replacement and its own delete.
#include <cstddef>
#include <cstdlib>
#include <new>

std::size_t g_bench_heap_allocs = 0; // operator new calls so far

void *
operator new (std::size_t n)
{
  ++g_bench_heap_allocs;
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
