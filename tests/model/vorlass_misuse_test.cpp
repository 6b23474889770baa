// Assignment lists: every misuse the contract rules out stops a debug build
// at an assert that names it (death tests; skipped when NDEBUG compiles the
// asserts out).  Each misuse runs on live records, so the assert speaks
// first even under AddressSanitizer.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/model/vorlass.h"
#include "core/runtime/vorlmem.h"
#include "tests/support/mem_fixture.hpp"
#include "tests/support/misuse.hpp"

namespace {

class AssignmentMisuse : public vorlane_test::MisuseFixture
{
protected:

  // A bit-vector list holding the texts, and the texts handed out.
  VorlBvAssignmentList *
  bv_list (std::initializer_list<const char *> texts,
           std::vector<char *> *out = nullptr)
  {
    VorlBvAssignmentList *list = vorl_new_bv_assignment_list (mm);
    for (const char *t : texts) {
      char *s = vorl_get_bv_assignment_str (vorl_new_bv_assignment (list, t));
      if (out) out->push_back (s);
    }
    return list;
  }

  // An array list with one element of `size` pairs; its arrays go to
  // `indices` and `values`.
  VorlArrayAssignmentList *
  array_list (int32_t size, char ***indices, char ***values)
  {
    const char *idx[] = { "00", "01", "10" }, *val[] = { "a", "b", "c" };
    VorlArrayAssignmentList *list = vorl_new_array_assignment_list (mm);
    VorlArrayAssignment *ass = vorl_new_array_assignment (list, idx, val, size);
    vorl_get_array_assignment_indices_values (ass, indices, values);
    return list;
  }
};

TEST_F (AssignmentMisuse, StopsAtAnAssertThatNamesIt)
{
  const char *NOT_IN_LIST = "releasing an assignment that is not in this list";
  const char *STILL_HOLDS
      = "deleting an assignment list that still holds elements";
  const char *OTHER_SIZE
      = "releasing an array assignment with another size or values";
  const vorlane_test::MisuseCase cases[] = {
    { "bit-vector value released twice",
      "releasing an assignment from an empty list",
      [&] {
        std::vector<char *> t;
        VorlBvAssignmentList *list = bv_list ({ "0101" }, &t);
        vorl_release_bv_assignment (list, t[0]);
        vorl_release_bv_assignment (list, t[0]);
      } },
    { "first value of one list released from another", NOT_IN_LIST,
      [&] {
        std::vector<char *> t;
        bv_list ({ "1", "0" }, &t);
        vorl_release_bv_assignment (bv_list ({ "11" }), t[0]);
      } },
    { "last value of one list released from another", NOT_IN_LIST,
      [&] {
        std::vector<char *> t;
        bv_list ({ "1", "0" }, &t);
        vorl_release_bv_assignment (bv_list ({ "11", "00" }), t[1]);
      } },
    { "value released from an empty list",
      "releasing an assignment from an empty list",
      [&] {
        std::vector<char *> t;
        bv_list ({ "1" }, &t);
        vorl_release_bv_assignment (vorl_new_bv_assignment_list (mm), t[0]);
      } },
    { "bit-vector list deleted with a value left", STILL_HOLDS,
      [&] { vorl_delete_bv_assignment_list (bv_list ({ "1" }), 0); } },
    { "array list deleted with a value left", STILL_HOLDS,
      [&] {
        char **idx, **val;
        vorl_delete_array_assignment_list (array_list (2, &idx, &val), 0);
      } },
    { "array value released with a smaller size", OTHER_SIZE,
      [&] {
        char **idx, **val;
        VorlArrayAssignmentList *list = array_list (3, &idx, &val);
        vorl_release_array_assignment (list, idx, val, 2);
      } },
    { "array value released with another value array", OTHER_SIZE,
      [&] {
        char **idx, **val;
        VorlArrayAssignmentList *list = array_list (3, &idx, &val);
        vorl_release_array_assignment (list, idx, val + 1, 3);
      } },
    { "array value of negative size", "an array assignment of negative size",
      [&] {
        char **idx, **val;
        array_list (-1, &idx, &val);
      } },
    // The ends and the count are checked at every append and unlink.
    { "a list whose last end was lost",
      "assignment list ends disagree with its count",
      [&] {
        VorlBvAssignmentList *list = bv_list ({ "1" });
        list->last                 = nullptr;
        vorl_new_bv_assignment (list, "0");
      } },
    { "a list whose count ran ahead of its elements",
      "assignment list ends disagree with its count",
      [&] {
        char **idx, **val;
        VorlArrayAssignmentList *list = array_list (1, &idx, &val);
        list->count                   = 2;
        vorl_release_array_assignment (list, idx, val, 1);
      } },
  };
  vorlane_test::expect_stops (cases);
}

} // namespace
