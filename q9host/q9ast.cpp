// Stand-in core, part two: terms.  Nodes live in memory::allocate blocks
// and are counted while alive; an application holds one reference on each
// argument and gives it back when it is disposed of.  The manager holds the
// shared true and false terms, which go when the manager goes.
#include <new>

#include "frontend2/q9core.h"
#include "q9host/q9host.h"

namespace {

unsigned g_live_nodes = 0;

constexpr int basic_family_id = 0;

q9host::node *
new_node()
{
  void *block = memory::allocate (sizeof (q9host::node));
  ++g_live_nodes;
  return new (block) q9host::node();
}

expr *
mk_basic_constant (int kind)
{
  q9host::node *n = new_node();
  n->family_id    = basic_family_id;
  n->kind         = kind;
  n->boolean      = true;
  n->num_args     = 0;
  return n;
}

// The sort of an application: Boolean for the basic family (ite aside, it
// follows its branches) and for datalog less-than.
bool
app_is_bool (int family_id, int kind, expr *arg2)
{
  if (family_id == basic_family_id)
    return kind != BASIC_ITE || q9host::to_node (arg2)->boolean;
  return family_id == q9host::dl_family_id && kind == DL_OP_LT;
}

} // namespace

ast_manager::ast_manager()
    : m_basic_family_id (basic_family_id), m_true (nullptr), m_false (nullptr)
{
  m_true  = mk_basic_constant (BASIC_TRUE);
  m_false = mk_basic_constant (BASIC_FALSE);
  inc_ref (m_true);
  inc_ref (m_false);
}

ast_manager::~ast_manager()
{
  dec_ref (m_true);
  dec_ref (m_false);
}

expr *
ast_manager::mk_app (int family_id, int kind, expr *arg)
{
  q9host::node *n = new_node();
  n->family_id    = family_id;
  n->kind         = kind;
  n->boolean      = app_is_bool (family_id, kind, arg);
  n->num_args     = 1;
  n->args[0]      = arg;
  inc_ref (arg);
  return n;
}

expr *
ast_manager::mk_app (int family_id, int kind, expr *arg1, expr *arg2)
{
  q9host::node *n = new_node();
  n->family_id    = family_id;
  n->kind         = kind;
  n->boolean      = app_is_bool (family_id, kind, arg2);
  n->num_args     = 2;
  n->args[0]      = arg1;
  n->args[1]      = arg2;
  inc_ref (arg1);
  inc_ref (arg2);
  return n;
}

bool
ast_manager::is_bool (expr const *e) const
{
  return static_cast<q9host::node const *> (e)->boolean;
}

void
ast_manager::delete_node (ast *a)
{
  auto *n = static_cast<q9host::node *> (static_cast<expr *> (a));
  for (unsigned i = 0; i < n->num_args; ++i)
    dec_ref (n->args[i]);
  n->~node();
  memory::deallocate (n);
  --g_live_nodes;
}

bool
datalog::dl_decl_util::try_get_constant (expr *e, std::uint64_t &value) const
{
  q9host::constant_queries().push_back (e);
  q9host::node const *n = q9host::to_node (e);
  if (n->what != q9host::NODE_NUMERAL) return false;
  value = n->value;
  return true;
}

namespace q9host {

expr *
mk_constant (ast_manager &, char const *name, bool boolean)
{
  node *n      = new_node();
  n->what      = NODE_CONSTANT;
  n->family_id = user_family_id;
  n->boolean   = boolean;
  n->name      = name;
  return n;
}

expr *
mk_numeral (ast_manager &, std::uint64_t value, bool boolean)
{
  node *n      = new_node();
  n->boolean   = boolean;
  n->what      = NODE_NUMERAL;
  n->family_id = dl_family_id;
  n->value     = value;
  return n;
}

unsigned
live_nodes()
{
  return g_live_nodes;
}

std::vector<expr *> &
constant_queries()
{
  static std::vector<expr *> log;
  return log;
}

} // namespace q9host
