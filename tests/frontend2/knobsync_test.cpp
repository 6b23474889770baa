// The parameter bridge: one table row per key read by knobsync (the field it
// changes and nothing else), the reading order with current values as
// defaults, the conditional keys, the write-back and the catalogue.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frontend2/knobsync.h"
#include "q9host/q9host.h"

namespace {

// A record whose every bridged field differs from the stand-in's defaults.
front_end_params
distinct_record()
{
  // The values here are the starting point of each row in the key table, so a row has to set
  // something else: relevancy is 1 here and its row sets 2. A row that set the value already
  // present would pass even if its key were never read.
  front_end_params r;
  r.hi_div0                = false;
  r.solver                 = true;
  r.elim_quant             = true;
  r.qi_cost                = "cost-text";
  r.qi_eager_threshold     = 1.5;
  r.qi_lazy_threshold      = 2.5;
  r.mbqi                   = true;
  r.mbqi_max_iterations    = 77;
  r.arith_branch_cut_ratio = 5;
  r.arith_pivot_strategy   = ARITH_PIVOT_SMALLEST;
  r.array_old_simplifier   = true;
  r.relevancy              = 1;
  r.random_seed            = 9;
  r.produce_models         = true;
  r.arith_expand_eqs       = true;
  r.check_sorts            = false;
  // True here because the ":parser-flag" row sets false: if that key reached the field, the
  // comparison would show it.
  r.parser_flag            = true;
  r.proof_mode             = PROOF_MODE_COARSE;
  r.auto_config            = false;
  r.preprocess             = false;
  // No key in the table changes this field or soft_timeout. Both hold unusual values so that a
  // stray write to them is noticed.
  r.verbosity_level        = 3;
  r.soft_timeout           = 11;
  return r;
}

// Field-by-field comparison naming the first difference.
std::string
first_difference (front_end_params const &a, front_end_params const &b)
{
// #f turns the field's name into text, so the function returns the name of the first field that
// differs, and a failed EXPECT_EQ prints it. Doubles are compared exactly, so a threshold that
// lost precision on its way through the parameter set would be reported as well.
#define CMP(f)                                                                 \
  if (!(a.f == b.f)) return #f;
  // A field added to the record needs a line here too, otherwise an unwanted change to it goes
  // unnoticed.
  CMP (verbosity_level);
  CMP (hi_div0);
  CMP (solver);
  CMP (elim_quant);
  CMP (qi_cost);
  CMP (qi_eager_threshold);
  CMP (qi_lazy_threshold);
  CMP (mbqi);
  CMP (mbqi_max_iterations);
  CMP (arith_branch_cut_ratio);
  CMP (arith_pivot_strategy);
  CMP (array_old_simplifier);
  CMP (relevancy);
  CMP (random_seed);
  CMP (produce_models);
  CMP (arith_expand_eqs);
  CMP (check_sorts);
  CMP (parser_flag);
  CMP (proof_mode);
  CMP (auto_config);
  CMP (preprocess);
  CMP (soft_timeout);
#undef CMP
  // Reached only when no CMP line returned, which means that all listed fields are equal.
  return "";
}

// One row: `set` puts a key into an empty parameter set, and `expect` makes by hand the change
// that knobsync should make to the record. The key text is used only as the trace label, which is
// why one row can be called ":produce-proofs false" while it sets ":produce-proofs".
struct key_case
{
  char const *key;
  std::function<void (params_ref &)> set;
  std::function<void (front_end_params &)> expect;
};

// Each row is judged on the whole record, not on its one field. That catches both a key that fails
// to arrive and a key that also changes a neighbouring field.
TEST (Knobsync, EachKeyReachesItsFieldOnly)
{
  std::vector<key_case> const cases = {
    { ":elim-quant", [] (params_ref &p) { p.set_bool (":elim-quant", false); },
      [] (front_end_params &r) { r.elim_quant= false; } },
    { ":relevancy", [] (params_ref &p) { p.set_uint (":relevancy", 2); },
      [] (front_end_params &r) { r.relevancy= 2; } },
    { ":qi-cost", [] (params_ref &p) { p.set_str (":qi-cost", "(* 2 w)"); },
      [] (front_end_params &r) { r.qi_cost= "(* 2 w)"; } },
    { ":mbqi", [] (params_ref &p) { p.set_bool (":mbqi", false); },
      [] (front_end_params &r) { r.mbqi= false; } },
    { ":mbqi-max-iterations",
      [] (params_ref &p) { p.set_uint (":mbqi-max-iterations", 4000000000u); },
      [] (front_end_params &r) { r.mbqi_max_iterations= 4000000000u; } },
    { ":random-seed", [] (params_ref &p) { p.set_uint (":random-seed", 0); },
      [] (front_end_params &r) { r.random_seed= 0; } },
    { ":produce-models",
      [] (params_ref &p) { p.set_bool (":produce-models", false); },
      [] (front_end_params &r) { r.produce_models= false; } },
    { ":produce-proofs",
      [] (params_ref &p) { p.set_bool (":produce-proofs", true); },
      [] (front_end_params &r) { r.proof_mode = proof_mode_kind (2); } },
    { ":check-sorts", [] (params_ref &p) { p.set_bool (":check-sorts", true); },
      [] (front_end_params &r) { r.check_sorts= true; } },
    { ":qi-eager-threshold",
      [] (params_ref &p) { p.set_double (":qi-eager-threshold", -0.25); },
      [] (front_end_params &r) { r.qi_eager_threshold= -0.25; } },
    { ":qi-lazy-threshold",
      [] (params_ref &p) { p.set_double (":qi-lazy-threshold", 1e300); },
      [] (front_end_params &r) { r.qi_lazy_threshold= 1e300; } },
    { ":solver", [] (params_ref &p) { p.set_bool (":solver", false); },
      [] (front_end_params &r) { r.solver= false; } },
    { ":preprocess", [] (params_ref &p) { p.set_bool (":preprocess", true); },
      [] (front_end_params &r) { r.preprocess= true; } },
    { ":hi-div0", [] (params_ref &p) { p.set_bool (":hi-div0", true); },
      [] (front_end_params &r) { r.hi_div0= true; } },
    { ":auto-config", [] (params_ref &p) { p.set_bool (":auto-config", true); },
      [] (front_end_params &r) { r.auto_config= true; } },
    { ":array-old-simplifier",
      [] (params_ref &p) { p.set_bool (":array-old-simplifier", false); },
      [] (front_end_params &r) { r.array_old_simplifier= false; } },
    { ":arith-branch-cut-ratio",
      [] (params_ref &p) { p.set_uint (":arith-branch-cut-ratio", 0); },
      [] (front_end_params &r) { r.arith_branch_cut_ratio= 0; } },
    { ":arith-expand-eqs",
      [] (params_ref &p) { p.set_bool (":arith-expand-eqs", false); },
      [] (front_end_params &r) { r.arith_expand_eqs= false; } },
    { ":arith-greatest-error-pivot",
      [] (params_ref &p) { p.set_bool (":arith-greatest-error-pivot", true); },
      [] (front_end_params &r) {
        // Written as a number, so the row also fails if the enumerator that knobsync stores for
        // this key takes another value.
        r.arith_pivot_strategy = arith_pivot_strategy_kind (1);
      } },
    { ":arith-least-error-pivot",
      [] (params_ref &p) { p.set_bool (":arith-least-error-pivot", true); },
      [] (front_end_params &r) {
        // Only the least-error key is set in this row. With the greatest-error key also true, that
        // one would win and this key would not be read.
        r.arith_pivot_strategy = arith_pivot_strategy_kind (2);
      } },
    // Keys that must not reach any field.
    { ":auto_config", [] (params_ref &p) { p.set_bool (":auto_config", true); },
      [] (front_end_params &) {} },
    { ":produce-proofs false",
      [] (params_ref &p) { p.set_bool (":produce-proofs", false); },
      [] (front_end_params &) {} },
    { ":parser-flag",
      [] (params_ref &p) { p.set_bool (":parser-flag", false); },
      [] (front_end_params &) {} },
  };
  // Has to be changed together with the table. The 20 effective keys are the same 20 that the
  // reading-order test lists.
  EXPECT_EQ (cases.size(), 23u); // 20 keys and three that change nothing
  for (auto const &c : cases) {
    SCOPED_TRACE (c.key);
    // A new set for each row, so that knobsync sees exactly one key and a difference can be put
    // down to it.
    params_ref p;
    c.set (p);
    front_end_params got = distinct_record();
    knobsync (p, got);
    front_end_params want = distinct_record();
    c.expect (want);
    EXPECT_EQ (first_difference (got, want), "");
  }
}

TEST (Knobsync, ReadsInOrderWithCurrentValuesAsDefaults)
{
  front_end_params r = distinct_record();
  // The log keeps growing across calls, so it is emptied before each run that is compared with an
  // exact list.
  q9host::params_read_log().clear();
  params_ref empty;
  knobsync (empty, r);
  // Each entry is the getter, the key and the default handed to it. Most defaults are the record's
  // current values, such as 77 for the iteration limit. ":produce-proofs" and the two pivot keys
  // are asked with a plain false instead, even though proof_mode is PROOF_MODE_COARSE here.
  std::vector<std::string> const want = {
    "get_bool :elim-quant true",
    "get_uint :relevancy 1",
    "get_str :qi-cost cost-text",
    "get_bool :mbqi true",
    "get_uint :mbqi-max-iterations 77",
    "get_uint :random-seed 9",
    "get_bool :produce-models true",
    "get_bool :produce-proofs false",
    "get_bool :check-sorts false",
    "get_double :qi-eager-threshold 1.500000",
    "get_double :qi-lazy-threshold 2.500000",
    "get_bool :solver true",
    "get_bool :preprocess false",
    "get_bool :hi-div0 false",
    "get_bool :auto-config false",
    "get_bool :array-old-simplifier true",
    "get_uint :arith-branch-cut-ratio 5",
    "get_bool :arith-expand-eqs true",
    "get_bool :arith-greatest-error-pivot false",
    "get_bool :arith-least-error-pivot false",
  };
  EXPECT_EQ (q9host::params_read_log(), want);
  // An empty set changes nothing, the text included.
  EXPECT_EQ (first_difference (r, distinct_record()), "");

  // Greatest-error pivoting ends the reading.
  params_ref p;
  p.set_bool (":arith-greatest-error-pivot", true);
  q9host::params_read_log().clear();
  knobsync (p, r);
  // The first 19 of the 20 entries: the least-error key is not asked for once the greatest-error
  // key is true. The last entry kept still ends in "false" although the set holds true, because
  // the log shows the default and not the result.
  std::vector<std::string> const head (want.begin(), want.end() - 1);
  EXPECT_EQ (q9host::params_read_log(), head);
}

TEST (Knobsync, ConditionalKeysOnlyActWhenTrue)
{
  // In the first three rows `before` differs from `after`, so the strategy has to be written for
  // them to pass. The first row shows that greatest-error wins when both keys are true, and the
  // last that absent keys leave the strategy alone.
  struct
  {
    bool greatest, least; // keys set (true) or absent
    arith_pivot_strategy_kind before, after;
  } const pivots[] = {
    { true, true, ARITH_PIVOT_LEAST_ERROR, ARITH_PIVOT_GREATEST_ERROR },
    { false, true, ARITH_PIVOT_GREATEST_ERROR, ARITH_PIVOT_LEAST_ERROR },
    { true, false, ARITH_PIVOT_LEAST_ERROR, ARITH_PIVOT_GREATEST_ERROR },
    { false, false, ARITH_PIVOT_LEAST_ERROR, ARITH_PIVOT_LEAST_ERROR },
  };
  for (auto const &c : pivots) {
    params_ref p;
    // A false in the row leaves the key out altogether. Keys present with the value false are a
    // separate case, tested below the loop.
    if (c.greatest) p.set_bool (":arith-greatest-error-pivot", true);
    if (c.least) p.set_bool (":arith-least-error-pivot", true);
    front_end_params r;
    r.arith_pivot_strategy = c.before;
    knobsync (p, r);
    EXPECT_EQ (r.arith_pivot_strategy, c.after) << c.greatest << c.least;
  }
  // False pivot keys and a false ":produce-proofs" keep what is there.
  params_ref p;
  p.set_bool (":arith-greatest-error-pivot", false);
  p.set_bool (":arith-least-error-pivot", false);
  p.set_bool (":produce-proofs", false);
  front_end_params r;
  // Neither starting value may be reset: a false key means "no change", not "back to the default".
  r.arith_pivot_strategy = ARITH_PIVOT_LEAST_ERROR;
  r.proof_mode           = PROOF_MODE_FINE;
  knobsync (p, r);
  EXPECT_EQ (r.arith_pivot_strategy, ARITH_PIVOT_LEAST_ERROR);
  EXPECT_EQ (r.proof_mode, PROOF_MODE_FINE);
}

TEST (Knobsync, RepeatedRunsOnlyOverwriteWhatTheSetHolds)
{
  params_ref p;
  p.set_uint (":relevancy", 0);
  front_end_params r = distinct_record();
  knobsync (p, r);
  // Changed between the runs to show that the second run takes the record as it is now. If
  // knobsync remembered the first run, the seed would go back to 9.
  r.random_seed = 1234;
  knobsync (p, r);
  EXPECT_EQ (r.relevancy, 0u);
  EXPECT_EQ (r.random_seed, 1234u);
}

TEST (FrontEndParams2Params, WritesAtMostTwoKeysInOrder)
{
  // A key is written only for produce_models true or hi_div0 false. The rows cover all four
  // combinations, and the key lists also fix the order, ":produce-models" first.
  struct
  {
    bool produce_models, hi_div0;
    std::vector<std::string> keys;
  } const cases[] = {
    { true, false, { ":produce-models", ":hi-div0" } },
    { true, true, { ":produce-models" } },
    { false, false, { ":hi-div0" } },
    { false, true, {} },
  };
  for (auto const &c : cases) {
    front_end_params r;
    r.produce_models = c.produce_models;
    r.hi_div0        = c.hi_div0;
    params_ref p;
    front_end_params2params (r, p);
    std::vector<std::string> keys;
    for (unsigned i = 0; i < p.size(); ++i)
      keys.push_back (p.key (i));
    EXPECT_EQ (keys, c.keys);
    // Read back with the defaults false and true, the set gives both fields again even where a key
    // was left out. For produce_models false and hi_div0 true nothing is written, and the defaults
    // alone supply the two values.
    EXPECT_EQ (p.get_bool (":produce-models", false), c.produce_models);
    EXPECT_EQ (p.get_bool (":hi-div0", true), c.hi_div0);
  }
}

// The catalogue as the contract lists it: key, kind by its number (0
// unsigned, 1 Boolean, 2 double) and the text, in registration order.
TEST (SolverFrontEndParamsDescrs, NineDescriptionsInOrder)
{
  struct Entry
  {
    char const *key;
    // Kept as a plain number and compared after a cast, so renumbering the kinds fails the test
    // even if their names stay the same.
    int kind;
    char const *text;
  };
  const Entry contract[] = {
    { ":hi-div0", 1,
      "(default: true) if true, then Q9 uses the usual hardware interpretation "
      "for division (rem, mod) by zero. Otherwise, these operations are "
      "considered uninterpreted" },
    { ":relevancy", 0,
      "relevancy propagation heuristic: 0 - disabled, 1 - relevancy is tracked "
      "by only affects quantifier instantiation, 2 - relevancy is tracked, and "
      "an atom is only asserted if it is relevant" },
    { ":mbqi", 1, "model based quantifier instantiation (MBQI)" },
    { ":mbqi-max-iterations", 0, "maximum number of rounds of MBQI" },
    { ":random-seed", 0, "random seed for smt solver" },
    { ":qi-eager-threshold", 2,
      "threshold for eager quantifier instantiation" },
    { ":qi-lazy-threshold", 2, "threshold for lazy quantifier instantiation" },
    { ":auto_config", 1,
      "use heuristics to automatically configure smt solver" },
    { ":arith-branch-cut-ratio", 0, "branch&bound / gomory cut ratio" },
  };
  param_descrs d;
  solver_front_end_params_descrs (d);
  // Has to stop the test on a mismatch, since the loop runs to d.size() and would index past the
  // end of `contract` if the catalogue were longer.
  ASSERT_EQ (d.size(), std::size (contract));
  for (unsigned i = 0; i < d.size(); ++i) {
    EXPECT_STREQ (d.get_name (i), contract[i].key) << i;
    EXPECT_EQ (static_cast<int> (d.get_kind (i)), contract[i].kind) << i;
    EXPECT_STREQ (d.get_descr (i), contract[i].text) << i;
  }
  // find answers with size() for a name that is not registered. The catalogue has the spelling
  // with an underscore, while the key that knobsync reads has a hyphen.
  EXPECT_EQ (d.find (":auto-config"), d.size());
}

} // namespace
