// Keyed parameters to the front-end record and back.  Callers rely on the
// reading order: the pivot keys come last, the greatest-error key first
// among them, so that it wins when both are true.  Note that the
// catalogue describes ":auto_config" (underscore) while the record is read
// from ":auto-config" (hyphen): two different keys, kept as they are.
#include "frontend2/knobsync.h"

#include <cstring>

void
knobsync (params_ref const &p, front_end_params &r)
{
  r.elim_quant = p.get_bool (":elim-quant", r.elim_quant);
  r.relevancy  = p.get_uint (":relevancy", r.relevancy);
  // The getter may hand back the record's own text; assign copes with that.
  char const *cost = p.get_str (":qi-cost", r.qi_cost.c_str());
  r.qi_cost.assign (cost, std::strlen (cost));
  r.mbqi = p.get_bool (":mbqi", r.mbqi);
  r.mbqi_max_iterations
      = p.get_uint (":mbqi-max-iterations", r.mbqi_max_iterations);
  r.random_seed    = p.get_uint (":random-seed", r.random_seed);
  r.produce_models = p.get_bool (":produce-models", r.produce_models);
  if (p.get_bool (":produce-proofs", false)) r.proof_mode = PROOF_MODE_FINE;
  r.check_sorts = p.get_bool (":check-sorts", r.check_sorts);
  r.qi_eager_threshold
      = p.get_double (":qi-eager-threshold", r.qi_eager_threshold);
  r.qi_lazy_threshold
      = p.get_double (":qi-lazy-threshold", r.qi_lazy_threshold);
  r.solver      = p.get_bool (":solver", r.solver);
  r.preprocess  = p.get_bool (":preprocess", r.preprocess);
  r.hi_div0     = p.get_bool (":hi-div0", r.hi_div0);
  r.auto_config = p.get_bool (":auto-config", r.auto_config);
  r.array_old_simplifier
      = p.get_bool (":array-old-simplifier", r.array_old_simplifier);
  r.arith_branch_cut_ratio
      = p.get_uint (":arith-branch-cut-ratio", r.arith_branch_cut_ratio);
  r.arith_expand_eqs = p.get_bool (":arith-expand-eqs", r.arith_expand_eqs);
  if (p.get_bool (":arith-greatest-error-pivot", false)) {
    r.arith_pivot_strategy = ARITH_PIVOT_GREATEST_ERROR;
    return;
  }
  if (p.get_bool (":arith-least-error-pivot", false))
    r.arith_pivot_strategy = ARITH_PIVOT_LEAST_ERROR;
}

void
front_end_params2params (front_end_params const &r, params_ref &p)
{
  if (r.produce_models) p.set_bool (":produce-models", true);
  if (!r.hi_div0) p.set_bool (":hi-div0", false);
}

namespace {

struct descr_entry
{
  char const *name;  // the key
  cmd_arg_kind kind; // the value's kind
  char const *descr; // the text shown to users
};

// In registration order.
constexpr descr_entry DESCR_TABLE[] = {
  { ":hi-div0", CAK_BOOL,
    "(default: true) if true, then Q9 uses the usual hardware "
    "interpretation for division (rem, mod) by zero. Otherwise, these "
    "operations are considered uninterpreted" },
  { ":relevancy", CAK_UINT,
    "relevancy propagation heuristic: 0 - disabled, 1 - relevancy is "
    "tracked by only affects quantifier instantiation, 2 - relevancy is "
    "tracked, and an atom is only asserted if it is relevant" },
  { ":mbqi", CAK_BOOL, "model based quantifier instantiation (MBQI)" },
  { ":mbqi-max-iterations", CAK_UINT, "maximum number of rounds of MBQI" },
  { ":random-seed", CAK_UINT, "random seed for smt solver" },
  { ":qi-eager-threshold", CAK_DOUBLE,
    "threshold for eager quantifier instantiation" },
  { ":qi-lazy-threshold", CAK_DOUBLE,
    "threshold for lazy quantifier instantiation" },
  { ":auto_config", CAK_BOOL,
    "use heuristics to automatically configure smt solver" },
  { ":arith-branch-cut-ratio", CAK_UINT, "branch&bound / gomory cut ratio" },
};

} // namespace

void
solver_front_end_params_descrs (param_descrs &d)
{
  for (descr_entry const &e : DESCR_TABLE)
    d.insert (e.name, e.kind, e.descr);
}
