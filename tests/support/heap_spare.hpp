// Test support: a child that runs with no memory left and still ends
// normally.  exhaust_heap_keeping_spare uses up the heap as exhaust_heap
// does, then also the blocks of every size up to 4 KiB that the allocator
// still keeps cached for sizes exhaust_heap never asks for, so that every
// allocation fails from then on.  It returns a block of 64 KiB taken first,
// from the heap itself (below the size that malloc maps on its own): the
// child frees it before it ends, so that whatever runs at its end (the
// coverage runtime writing its counts, say) has memory again.  For use
// inside a child only, where address_space_limit_binds().
#ifndef VORLANE_TESTS_SUPPORT_HEAP_SPARE_HPP
#define VORLANE_TESTS_SUPPORT_HEAP_SPARE_HPP

#include <cstdlib>

#include "tests/support/child.hpp"

namespace vorlane_test {

inline void *
exhaust_heap_keeping_spare()
{
  void *spare = std::malloc (64 * 1024);
  asm volatile("" : "+r"(spare) : : "memory"); /* taken for real */
  exhaust_heap();
  for (size_t n = 1; n <= 4096; n++)
    while (void *p = std::malloc (n))
      asm volatile("" : : "r"(p) : "memory");
  return spare;
}

} // namespace vorlane_test

#endif
