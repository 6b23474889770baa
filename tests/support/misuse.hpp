// What the death tests for misuse share.  A debug build stops a misuse at an
// assert that names it; a misuse that hands in a record already freed is
// caught first by AddressSanitizer, when the build has it, because the
// check must read the freed record.
#ifndef VORLANE_TESTS_SUPPORT_MISUSE_HPP
#define VORLANE_TESTS_SUPPORT_MISUSE_HPP

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "tests/support/asan.hpp"
#include "tests/support/counts.hpp"
#include "tests/support/emulator.hpp"
#include "tests/support/mem_fixture.hpp"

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

// Death tests start their child by running the test binary afresh up to
// the statement, instead of forking this process: the child then holds
// only what the test itself built, whatever threads, open streams or
// global state earlier tests left behind.  Under an emulator the binary is
// run afresh through it.  The child, which stops by abort, writes its
// coverage counts first.
inline void
threadsafe_death_tests()
{
  write_counts_on_abort();
  death_test_children_through_emulator();
  GTEST_FLAG_SET (death_test_style, "threadsafe");
}

// One misuse: what it is, and the text that must reach standard error when
// the process stops at it.
struct MisuseCase
{
  const char *name;             // shown when the case fails
  std::string message;          // a regular expression for standard error
  std::function<void()> misuse; // the calls that must end the process
};

// Expects the misuse to end the process with its message.
inline void
expect_stop (const MisuseCase &c)
{
  threadsafe_death_tests();
  SCOPED_TRACE (c.name);
  EXPECT_DEATH (c.misuse(), c.message);
}

// Expects every misuse of the table to end the process with its message.
inline void
expect_stops (std::span<const MisuseCase> cases)
{
  for (const MisuseCase &c : cases)
    expect_stop (c);
}

}  // namespace vorlane_test

#endif
