// Sort unique table: every misuse the header rules out stops a debug build
// at an assert that names it (death tests; skipped when NDEBUG compiles the
// asserts out).  A misuse that hands in a sort already freed is caught by
// AddressSanitizer first, when the build has it.
#include <gtest/gtest.h>

#include <string>

#include "core/sorts/vorlsort.h"
#include "tests/sorts/sort_fixture.hpp"
#include "tests/support/misuse.hpp"

namespace {

using vorlane_test::stale;

class SortMisuse : public vorlane_test::SkipWithoutAsserts<vorlane_test::SortTable>
{
protected:
  // A table of its own for the cases that mix tables; it lives only in the
  // dying child.
  VorlSortUniqueTable *
  other_table()
  {
    return vorl_new_sort_unique_table (mm);
  }
};

TEST_F (SortMisuse, StopsAtAnAssertThatNamesIt)
{
  const std::string FOREIGN
      = "a component that is not a live sort of this table";
  const vorlane_test::MisuseCase cases[] = {
    { "released twice",
      stale ("releasing a sort more often than it was copied"),
      [&] {
        VorlSort *s = bv (8);
        release (s);
        release (s);
      } },
    { "released once more than copied, with a copy in between",
      stale ("releasing a sort more often than it was copied"),
      [&] {
        VorlSort *s = vorl_copy_sort (bv (8));
        release (s);
        release (s);
        release (s);
      } },
    { "copied after its last release",
      stale ("copying a sort that was released more often than copied"),
      [&] {
        VorlSort *s = bv (8);
        release (s);
        vorl_copy_sort (s);
      } },
    { "released into another table",
      "releasing a sort into a table that did not create it",
      [&] { vorl_release_sort (other_table(), bv (8)); } },
    { "array element of another table", FOREIGN,
      [&] {
        vorl_array_sort (table, bv (1), vorl_bitvec_sort (other_table(), 1));
      } },
    { "list head of another table", FOREIGN,
      [&] { vorl_lst_sort (table, vorl_bool_sort (other_table()), bv (1)); } },
    { "tuple element of another table", FOREIGN,
      [&] {
        tuple ({ bv (1), bv (2), vorl_bitvec_sort (other_table(), 3) });
      } },
    { "function argument of another table", FOREIGN,
      [&] {
        fun ({ bv (1), vorl_bitvec_sort (other_table(), 2) }, bv (3));
      } },
    // Arity 1 or less takes domain[0] itself as the domain.
    { "only argument of another table, arity 0", FOREIGN,
      [&] {
        VorlSort *a = vorl_bitvec_sort (other_table(), 2);
        vorl_fun_sort (table, &a, 0, bv (3));
      } },
    { "only argument of another table, arity -1", FOREIGN,
      [&] {
        VorlSort *a = vorl_bitvec_sort (other_table(), 2);
        vorl_fun_sort (table, &a, -1, bv (3));
      } },
    { "codomain of another table", FOREIGN,
      [&] { fun ({ bv (1) }, vorl_bool_sort (other_table())); } },
    { "component already released", stale (FOREIGN.c_str()),
      [&] {
        VorlSort *a = bv (1);
        release (a);
        vorl_array_sort (table, bv (2), a);
      } },
    { "unknown kind released", "unknown sort kind",
      [&] {
        VorlSort *s = bv (8);
        s->kind     = 0;
        release (s);
      } },
    { "unknown kind copied", "unknown sort kind",
      [&] {
        VorlSort *s = bv (8);
        s->kind     = VORL_SORT_TUPLE + 1;
        vorl_copy_sort (s);
      } },
    // Growth rehashes every sort, so a damaged kind in a chain shows there.
    { "unknown kind met while the table grows", "unknown sort kind",
      [&] {
        VorlSort *s = bv (8);
        s->kind     = -1;
        bv (9);
      } },
    { "bucket count not a power of two",
      "sort table bucket count is not a power of two",
      [&] {
        table->size = 3;
        bv (8);
      } },
  };
  vorlane_test::expect_stops (cases);
}

} // namespace
