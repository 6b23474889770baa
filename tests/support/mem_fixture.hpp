// A test fixture that owns one counting memory manager per test and checks,
// when the test ends, that every block went back to it.  Tests that also own
// tables, sorts or lists release them in their own TearDown before calling
// MemFixture::TearDown, so the check sees the final count.
#ifndef VORLANE_TESTS_SUPPORT_MEM_FIXTURE_HPP
#define VORLANE_TESTS_SUPPORT_MEM_FIXTURE_HPP

#include <gtest/gtest.h>

#include "core/runtime/vorlmem.h"

namespace vorlane_test {

template <typename Base = ::testing::Test>
class BasicMemFixture : public Base
{
protected:
  void
  SetUp() override
  {
    mm = vorl_new_mem_mgr();
  }
  void
  TearDown() override
  {
    EXPECT_EQ (mm->allocated, 0u) << "blocks were not given back to the manager";
    vorl_delete_mem_mgr (mm);
    mm = nullptr;
  }
  VorlMemMgr *mm = nullptr; /* the test's manager, fresh for every test */
};

using MemFixture = BasicMemFixture<>;

}  // namespace vorlane_test

#endif
