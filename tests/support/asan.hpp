// Whether this build runs under AddressSanitizer: g++ says so with
// __SANITIZE_ADDRESS__, clang through __has_feature.  VORLANE_TEST_ASAN is
// 1 or 0, for #if as well as for plain conditions.
#ifndef VORLANE_TESTS_SUPPORT_ASAN_HPP
#define VORLANE_TESTS_SUPPORT_ASAN_HPP

#if defined(__SANITIZE_ADDRESS__)
#define VORLANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANE_TEST_ASAN 1
#endif
#endif
#ifndef VORLANE_TEST_ASAN
#define VORLANE_TEST_ASAN 0
#endif

#endif
