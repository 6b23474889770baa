// A test fixture that owns one stand-in solver instance per test and checks,
// when the test ends, that the instance's manager got every block back.  A
// test that deletes the instance itself sets `vorl` to null.
#ifndef VORLANE_TESTS_SUPPORT_HOST_FIXTURE_HPP
#define VORLANE_TESTS_SUPPORT_HOST_FIXTURE_HPP

#include <gtest/gtest.h>

#include "host/vorlhost.h"

namespace vorlane_test {

class HostFixture : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    vorl = vorl_host_new();
  }
  void
  TearDown() override
  {
    if (vorl) {
      EXPECT_EQ (vorl_host_delete (vorl), 0u) << "blocks left on the instance";
    }
  }
  Vorl *vorl = nullptr; /* the test's instance, fresh for every test */
};

}  // namespace vorlane_test

#endif
