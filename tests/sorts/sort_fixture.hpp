// A test fixture that owns one sort table (made and deleted through the
// stand-in's calls) on the counting memory manager, with short calls for
// the constructors the tests use most.  The table is deleted before the
// manager's count is checked.
#ifndef VORLANE_TESTS_SORTS_SORT_FIXTURE_HPP
#define VORLANE_TESTS_SORTS_SORT_FIXTURE_HPP

#include <cstdint>
#include <vector>

#include "core/sorts/vorlsort.h"
#include "host/vorlhost_sort.h"
#include "tests/support/mem_fixture.hpp"

namespace vorlane_test {

class SortTable : public MemFixture
{
protected:
  void
  SetUp() override
  {
    MemFixture::SetUp();
    table = vorl_new_sort_unique_table (mm);
  }
  void
  TearDown() override
  {
    vorl_delete_sort_unique_table (table);
    MemFixture::TearDown();
  }
  VorlSort *
  bv (int32_t w)
  {
    return vorl_bitvec_sort (table, w);
  }
  VorlSort *
  tuple (std::vector<VorlSort *> e)
  {
    return vorl_tuple_sort (table, e.data(), static_cast<int32_t> (e.size()));
  }
  VorlSort *
  fun (std::vector<VorlSort *> d, VorlSort *cod)
  {
    return vorl_fun_sort (table, d.data(), static_cast<int32_t> (d.size()),
                          cod);
  }
  void
  release (VorlSort *s)
  {
    vorl_release_sort (table, s);
  }
  VorlSortUniqueTable *table = nullptr;
};

} // namespace vorlane_test

#endif
