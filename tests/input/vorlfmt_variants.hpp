// Test support: a fixture that runs a test of the VORL reader once per
// block-walk variant, each instance named after its variant (.../avx512,
// .../avx2, .../sse2, .../neon, .../portable).  The variant is forced
// through the walk's hook for tests and given back after it; a variant that
// this processor cannot run skips with the reason: the feature it lacks, or
// "not built" for another processor family's.
#ifndef VORLANE_TESTS_INPUT_VORLFMT_VARIANTS_HPP
#define VORLANE_TESTS_INPUT_VORLFMT_VARIANTS_HPP

#include "tests/input/vorlfmt_walk_testing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorlane_test {

// Every variant the walk has on any processor, best first.
inline constexpr const char *WALK_VARIANTS[]
    = { "avx512", "avx2", "sse2", "neon", "portable" };

class EveryWalk : public testing::TestWithParam<const char *>
{
protected:
  void
  SetUp() override
  {
    if (const char *why = vorlane_testing::force_walk (GetParam()))
      GTEST_SKIP() << "the " << GetParam() << " walk cannot run here: " << why;
    ASSERT_STREQ (vorlane_testing::walk_variant(), GetParam());
  }

  void
  TearDown() override
  {
    vorlane_testing::force_walk (nullptr);
  }
};

// Instances are named after their variant.
inline std::string
walk_name (const testing::TestParamInfo<const char *> &info)
{
  return info.param;
}

} // namespace vorlane_test

#endif
