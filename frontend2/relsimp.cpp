// Folding of datalog less-than.  Constants are compared as unsigned 64-bit
// numbers and are asked for one operand at a time in rule order (left
// first), so a recogniser with side effects sees a fixed sequence.  The
// result holder raises the new term before it lowers the old one, which
// makes setting the term it already holds safe.
#include "frontend2/relsimp.h"

#include <cstdint>

rewrite_status
relsimp::mk_app_core (func_decl *f,
                      unsigned,
                      expr *const *args,
                      obj_ref<expr, ast_manager> &result)
{
  func_decl_info const *info = f->get_info();
  if (info == nullptr || info->kind != DL_OP_LT) return REWRITE_FAILED;

  ast_manager &m  = result.get_manager();
  expr *lhs       = args[0];
  expr *rhs       = args[1];
  std::uint64_t l = 0;
  std::uint64_t r = 0;
  if (m_util.try_get_constant (lhs, l) && m_util.try_get_constant (rhs, r)) {
    result = l < r ? m.mk_true() : m.mk_false();
    return REWRITE_DONE;
  }
  // Nothing is less than itself.
  if (lhs == rhs) {
    result = m.mk_false();
    return REWRITE_DONE;
  }
  // Nothing is less than the smallest value.
  if (m_util.try_get_constant (rhs, r) && r == 0) {
    result = m.mk_false();
    return REWRITE_DONE;
  }
  // 0 < x holds exactly when x is not 0.
  if (m_util.try_get_constant (lhs, l) && l == 0) {
    int basic = m.get_basic_family_id();
    int eq    = m.is_bool (lhs) ? BASIC_IFF : BASIC_EQ;
    expr *e   = m.mk_app (basic, eq, lhs, rhs);
    result    = m.mk_app (basic, BASIC_NOT, e);
    return REWRITE_DONE;
  }
  return REWRITE_FAILED;
}
