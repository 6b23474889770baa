// Test support: a child process that is meant to end through exit() while it
// still holds blocks (memory exhaustion, reference overflow) would otherwise
// fail under LeakSanitizer, which checks for leaks at exit.  Calling this in
// the child first makes everything it allocates afterwards exempt.
#ifndef VORLANE_TESTS_SUPPORT_LEAKS_HPP
#define VORLANE_TESTS_SUPPORT_LEAKS_HPP

#include "tests/support/asan.hpp"

#if VORLANE_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace vorlane_test {

inline void
ignore_leaks_from_here ()
{
#if VORLANE_TEST_ASAN
  __lsan_disable ();
#endif
}

}  // namespace vorlane_test

#endif
