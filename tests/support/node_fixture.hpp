// A stand-in instance fixture for tests that build expression graphs: small
// builders of 8-bit nodes whose one reference the fixture holds, and a check
// at the end that no node outlives those references beyond the `leftover`
// the test declares it leaves to the instance.
#ifndef VORLANE_TESTS_SUPPORT_NODE_FIXTURE_HPP
#define VORLANE_TESTS_SUPPORT_NODE_FIXTURE_HPP

#include <gtest/gtest.h>

#include <vector>

#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"
#include "tests/support/host_fixture.hpp"

namespace vorlane_test {

class NodeFixture : public HostFixture
{
protected:
  void
  TearDown() override
  {
    release_held();
    EXPECT_EQ (vorl_host_num_nodes (vorl), leftover)
        << "nodes alive after the test's references went";
    HostFixture::TearDown();
  }

  VorlNode *
  node (int32_t kind,
        int32_t arity,
        VorlNode *c0 = nullptr,
        VorlNode *c1 = nullptr,
        VorlNode *c2 = nullptr)
  {
    return keep (vorl_host_node (vorl, kind, 8, arity, c0, c1, c2));
  }
  VorlNode *
  var (const char *name = nullptr)
  {
    return keep (vorl_host_var (vorl, 8, name));
  }
  VorlNode *
  param (const char *name = nullptr)
  {
    return keep (vorl_host_param (vorl, 8, name));
  }
  // Gives the fixture's reference on `n` back now.
  void
  drop (VorlNode *n)
  {
    std::erase (held, n);
    vorl_release_exp (vorl, n);
  }

  int32_t leftover = 0; // nodes the instance itself still holds at the end
};

}  // namespace vorlane_test

#endif
