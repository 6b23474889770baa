// Test support: a child process that is meant to end through exit() while it
// still holds blocks (memory exhaustion, reference overflow) would otherwise
// fail under LeakSanitizer, which checks for leaks at exit.  Calling this in
// the child first makes everything it allocates afterwards exempt.
#ifndef VORLANE_TESTS_SUPPORT_LEAKS_HPP
#define VORLANE_TESTS_SUPPORT_LEAKS_HPP

#if defined(__SANITIZE_ADDRESS__)
#define VORLTEST_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLTEST_HAS_LSAN 1
#endif
#endif

#ifdef VORLTEST_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace vorltest {

inline void
ignore_leaks_from_here ()
{
#ifdef VORLTEST_HAS_LSAN
  __lsan_disable ();
#endif
}

}  // namespace vorltest

#endif
