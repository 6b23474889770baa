// One step of the second solver's term rewriter for the datalog domain: it
// folds strict less-than applications (kind 14) whose outcome follows from
// constant operands or from the operands being one node.  It keeps no state
// beyond its constant recogniser; new terms come from the result holder's
// manager.
#ifndef VORLANE_FRONTEND2_RELSIMP_H
#define VORLANE_FRONTEND2_RELSIMP_H

#include "frontend2/q9core.h"

class relsimp
{
public:
  explicit relsimp (ast_manager &m) : m_util (m) {}

  // REWRITE_DONE with `result` set, or REWRITE_FAILED with `result`
  // untouched.  `num_args` is not consulted: when the declaration is a
  // less-than, `args` holds its left and right operand.
  rewrite_status mk_app_core (func_decl *f,
                              unsigned num_args,
                              expr *const *args,
                              obj_ref<expr, ast_manager> &result);

private:
  datalog::dl_decl_util m_util; // recognises datalog constants
};

#endif
