/* Test support: what a child started by run_child (tests/support/process.hpp)
 * calls to leave itself no memory. */
#ifndef VORLANE_TESTS_SUPPORT_CHILD_HPP
#define VORLANE_TESTS_SUPPORT_CHILD_HPP

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/asan.hpp"
#include "tests/support/counts.hpp"
#include "tests/support/process.hpp"

namespace vorlane_test {

/* Touches stack pages so that later calls need no new ones. */
[[gnu::noinline]] inline void
reserve_stack()
{
  volatile char pad[256 * 1024];
  std::memset ((char *)pad, 0, sizeof pad);
}

/* Whether a limit on the address space binds here.  An emulator such as
 * qemu-user accepts the limit but does not pass it to the host, so a test
 * that relies on it would use up the machine's memory instead: such a test
 * skips with ADDRESS_SPACE_UNLIMITED.  Probed once, in a child that lowers
 * its limit and tries to map 64 MiB. */
[[noreturn]] inline void
map_under_no_address_space()
{
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = 0;
  if (setrlimit (RLIMIT_AS, &lim)) _exit (2);
  void *p = mmap (nullptr, (size_t)64 << 20, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  _exit (p == MAP_FAILED ? 0 : 1);
}

inline bool
address_space_limit_binds()
{
  static const bool binds
      = run_child (map_under_no_address_space).exited_with (0);
  return binds;
}

inline constexpr const char ADDRESS_SPACE_UNLIMITED[]
    = "a limit on the address space does not bind here (as under qemu-user)";

/* Why a test that runs out of memory under a limit on the address space
 * cannot run here, or null when it can: AddressSanitizer reserves more
 * address space than such a limit leaves, and the limit must bind. */
inline const char *
no_address_space_limit()
{
  if (VORLANE_TEST_ASAN)
    return "an address-space limit does not work under the sanitizer";
  if (!address_space_limit_binds()) return ADDRESS_SPACE_UNLIMITED;
  return nullptr;
}

/* For use inside a child only: forbids the address space to grow and uses up
 * the heap, so that from now on every malloc, however small, fails, until
 * the child ends through end_child.  Blocks of every size up to 4 KiB that
 * the allocator still keeps cached from earlier frees are taken too, since
 * the halving sizes never ask for them.  Only where
 * address_space_limit_binds(). */
inline void
exhaust_heap()
{
  reserve_stack();
  set_aside_for_counts();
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
  for (size_t n = 1; n <= 4096; n++)
    while (void *p = std::malloc (n))
      asm volatile("" : : "r"(p) : "memory");
}

} // namespace vorlane_test

#endif
