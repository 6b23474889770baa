// A test fixture that owns one stand-in solver instance per test and checks,
// when the test ends, that the instance's manager got every block back.  A
// test that deletes the instance itself sets `vorl` to null.  Nodes passed
// through `keep` hold one reference that the fixture gives back before
// that check.
#ifndef VORLANE_TESTS_SUPPORT_HOST_FIXTURE_HPP
#define VORLANE_TESTS_SUPPORT_HOST_FIXTURE_HPP

#include <gtest/gtest.h>

#include <vector>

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
      release_held();
      EXPECT_EQ (vorl_host_delete (vorl), 0u) << "blocks left on the instance";
    }
  }

  // A node whose one reference the fixture holds until the test ends.
  VorlNode *
  keep (VorlNode *n)
  {
    held.push_back (n);
    return n;
  }
  // Gives every reference `keep` took back, newest first.
  void
  release_held()
  {
    for (auto it = held.rbegin(); it != held.rend(); ++it)
      vorl_release_exp (vorl, *it);
    held.clear();
  }

  Vorl *vorl = nullptr;         /* the test's instance, fresh for every test */
  std::vector<VorlNode *> held; /* the references `keep` took */
};

}  // namespace vorlane_test

#endif
