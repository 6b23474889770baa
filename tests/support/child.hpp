/* Test support: what a child started by run_child (tests/support/process.hpp)
 * calls to leave itself no memory. */
#ifndef VORLANE_TESTS_SUPPORT_CHILD_HPP
#define VORLANE_TESTS_SUPPORT_CHILD_HPP

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace vorlane_test {

/* Touches stack pages so that later calls need no new ones. */
[[gnu::noinline]] inline void
reserve_stack()
{
  volatile char pad[256 * 1024];
  std::memset ((char *)pad, 0, sizeof pad);
}

/* For use inside a child only: forbids the address space to grow and uses up
 * the heap, so that from now on every malloc, however small, fails. */
inline void
exhaust_heap()
{
  reserve_stack();
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = 0;
  if (setrlimit (RLIMIT_AS, &lim)) std::abort();
  for (size_t size = (size_t)1 << 20; size; size >>= 1)
    for (;;) {
      void *p = std::malloc (size);
      /* Lets the block escape: the compiler may not assume success. */
      asm volatile("" : : "r"(p) : "memory");
      if (!p) break;
    }
}

} // namespace vorlane_test

#endif
