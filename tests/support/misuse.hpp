// What the death tests for misuse share.  A debug build stops a misuse at an
// assert that names it; a misuse that hands in a record already freed is
// caught first by AddressSanitizer, when the build has it, because the
// check must read the freed record.
#ifndef VORLANE_TESTS_SUPPORT_MISUSE_HPP
#define VORLANE_TESTS_SUPPORT_MISUSE_HPP

#include <gtest/gtest.h>

#include "tests/support/mem_fixture.hpp"
#include "tests/support/asan.hpp"

namespace vorlane_test {

// A fixture `Base` for death tests of misuse: the tests skip, with the
// reason, in builds where NDEBUG compiles the asserts out.
template <typename Base> class SkipWithoutAsserts : public Base
{
protected:
  void
  SetUp() override
  {
    Base::SetUp();
#ifdef NDEBUG
    GTEST_SKIP() << "asserts are compiled out in this build (NDEBUG)";
#endif
  }
};

// The memory fixture for death tests of misuse.
using MisuseFixture = SkipWithoutAsserts<MemFixture>;

inline constexpr bool WITH_ASAN = VORLANE_TEST_ASAN;

// The text that stops a misuse with a freed record: the assert's message,
// or AddressSanitizer's report.
inline const char *
stale (const char *message)
{
  return WITH_ASAN ? "heap-use-after-free" : message;
}

}  // namespace vorlane_test

#endif
