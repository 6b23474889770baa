// The numbers that the second solver's core and the front end agree on,
// held by value: the stand-in core is built from the same header as the
// front end, so a test that compares with a constant's name cannot see the
// constant change.  Each row is a number as the core defines it.
#include <gtest/gtest.h>

#include "frontend2/q9core.h"
#include "frontend2/scriptrun.h"

namespace {

TEST (Q9CoreValues, EachConstantHasTheCoresNumber)
{
  const struct
  {
    const char *name;
    long long value, want;
  } rows[] = {
    // Kinds of the basic family that the rewriter builds.
    { "BASIC_EQ", BASIC_EQ, 2 },
    { "BASIC_IFF", BASIC_IFF, 7 },
    { "BASIC_NOT", BASIC_NOT, 9 },
    // The datalog less-than that the rewriter folds.
    { "DL_OP_LT", DL_OP_LT, 14 },
    // Rewrite statuses.
    { "REWRITE_DONE", REWRITE_DONE, 4 },
    { "REWRITE_FAILED", REWRITE_FAILED, 5 },
    // Descriptor kinds of the parameter catalogue.
    { "CAK_UINT", CAK_UINT, 0 },
    { "CAK_BOOL", CAK_BOOL, 1 },
    { "CAK_DOUBLE", CAK_DOUBLE, 2 },
    // The record's enumerations as the bridge sets them.
    { "ARITH_PIVOT_GREATEST_ERROR", ARITH_PIVOT_GREATEST_ERROR, 1 },
    { "ARITH_PIVOT_LEAST_ERROR", ARITH_PIVOT_LEAST_ERROR, 2 },
    { "PROOF_MODE_FINE", PROOF_MODE_FINE, 2 },
    // The command solver's error code.
    { "CMD_SOLVER_ERROR", smtlib::CMD_SOLVER_ERROR, 103 },
  };
  for (const auto &r : rows)
    EXPECT_EQ (r.value, r.want) << r.name;
}

// The sizes the record's fields are read and written with.
TEST (Q9CoreValues, RecordFieldsHaveTheCoresWidths)
{
  front_end_params r;
  EXPECT_EQ (sizeof r.relevancy, 4u);
  EXPECT_EQ (sizeof r.mbqi_max_iterations, 4u);
  EXPECT_EQ (sizeof r.random_seed, 4u);
  EXPECT_EQ (sizeof r.arith_branch_cut_ratio, 4u);
  EXPECT_EQ (sizeof r.arith_pivot_strategy, 4u);
  EXPECT_EQ (sizeof r.proof_mode, 4u);
  EXPECT_EQ (sizeof r.qi_eager_threshold, 8u);
}

} // namespace
