// Stand-in core, part two: terms.  Nodes live in memory::allocate blocks
// and are counted while alive; an application holds one reference on each
// argument and gives it back when it is disposed of.  Each manager keeps a
// table of its applications keyed by family, kind and argument nodes, so
// making an equal application again returns the node already made; a node
// leaves the table when it is disposed of.  The manager holds the shared
// true and false terms, which go when the manager goes.
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "frontend2/q9core.h"
#include "q9host/q9host.h"

namespace {

constexpr int BASIC_FAMILY_ID = 0;

// An application's identity: family, kind, argument count and arguments.
using app_key = std::tuple<int, int, unsigned, expr *, expr *>;

// What the stand-in keeps for a manager beside the record q9core.h fixes.
struct manager_state
{
  std::uint64_t serial = 0;               // names the manager in the log
  unsigned disposed    = 0;               // nodes its delete_node disposed of
  std::map<app_key, q9host::node *> apps; // its applications, one per key
};

std::unordered_map<ast_manager const *, manager_state> &
managers()
{
  static std::unordered_map<ast_manager const *, manager_state> all;
  return all;
}

// Null once the manager is gone (a node may outlive its manager).
manager_state *
state_of (ast_manager const *m)
{
  auto it = managers().find (m);
  return it == managers().end() ? nullptr : &it->second;
}

std::unordered_set<std::uint64_t> &
live_serials()
{
  static std::unordered_set<std::uint64_t> live;
  return live;
}

q9host::node *
new_node (ast_manager &m)
{
  void *block     = memory::allocate (sizeof (q9host::node));
  q9host::node *n = new (block) q9host::node();
  n->manager      = &m;
  n->serial       = q9host::next_serial();
  live_serials().insert (n->serial);
  return n;
}

app_key
key_of (q9host::node const *n)
{
  return { n->family_id, n->kind, n->num_args, n->args[0], n->args[1] };
}

// The shared true or false term of `m`, not yet held.
expr *
mk_basic_constant (ast_manager &m, int kind)
{
  q9host::node *n = new_node (m);
  n->family_id    = BASIC_FAMILY_ID;
  n->kind         = kind;
  n->boolean      = true;
  return n;
}

// The sort of an application: Boolean for the basic family (ite aside, it
// follows its branches) and for datalog less-than.
bool
app_is_bool (int family_id, int kind, expr *last_arg)
{
  if (family_id == BASIC_FAMILY_ID)
    return kind != BASIC_ITE || q9host::to_node (last_arg)->boolean;
  return family_id == q9host::DL_FAMILY_ID && kind == DL_OP_LT;
}

// The application of `m` with this key: the one already made, else a new
// one (count 0) that holds its arguments.
expr *
shared_app (ast_manager &m, app_key const &key)
{
  manager_state &st = managers().at (&m);
  auto it           = st.apps.find (key);
  if (it != st.apps.end()) return it->second;
  q9host::node *n = new_node (m);
  std::tie (n->family_id, n->kind, n->num_args, n->args[0], n->args[1]) = key;
  n->boolean = app_is_bool (n->family_id, n->kind, n->args[n->num_args - 1]);
  for (unsigned i = 0; i < n->num_args; ++i)
    m.inc_ref (n->args[i]);
  st.apps.emplace (key, n);
  return n;
}

} // namespace

ast_manager::ast_manager()
    : m_basic_family_id (BASIC_FAMILY_ID), m_true (nullptr), m_false (nullptr)
{
  managers()[this] = manager_state{ q9host::next_serial(), 0, {} };
  m_true           = mk_basic_constant (*this, BASIC_TRUE);
  m_false          = mk_basic_constant (*this, BASIC_FALSE);
  inc_ref (m_true);
  inc_ref (m_false);
}

ast_manager::~ast_manager()
{
  dec_ref (m_true);
  dec_ref (m_false);
  managers().erase (this);
}

expr *
ast_manager::mk_app (int family_id, int kind, expr *arg)
{
  return shared_app (*this, { family_id, kind, 1, arg, nullptr });
}

expr *
ast_manager::mk_app (int family_id, int kind, expr *arg1, expr *arg2)
{
  return shared_app (*this, { family_id, kind, 2, arg1, arg2 });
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
  // The node leaves the table of the manager that made it, which is this
  // one unless a caller disposes through the wrong manager.
  manager_state *owner = state_of (n->manager);
  if (owner != nullptr && n->num_args > 0) {
    auto it = owner->apps.find (key_of (n));
    if (it != owner->apps.end() && it->second == n) owner->apps.erase (it);
  }
  if (manager_state *self = state_of (this)) ++self->disposed;
  for (unsigned i = 0; i < n->num_args; ++i)
    dec_ref (n->args[i]);
  live_serials().erase (n->serial);
  n->~node();
  memory::deallocate (n);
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

namespace {

// A new constant node of `m` (count 0): what it is, its family and sort.
node *
new_leaf (ast_manager &m, node_kind what, int family_id, bool boolean)
{
  node *n      = new_node (m);
  n->what      = what;
  n->family_id = family_id;
  n->boolean   = boolean;
  return n;
}

} // namespace

expr *
mk_constant (ast_manager &m, char const *name, bool boolean)
{
  node *n = new_leaf (m, NODE_CONSTANT, USER_FAMILY_ID, boolean);
  n->name = name;
  return n;
}

expr *
mk_numeral (ast_manager &m, std::uint64_t value, bool boolean)
{
  node *n  = new_leaf (m, NODE_NUMERAL, DL_FAMILY_ID, boolean);
  n->value = value;
  return n;
}

unsigned
live_nodes()
{
  return static_cast<unsigned> (live_serials().size());
}

std::uint64_t
serial_of (expr const *e)
{
  return static_cast<node const *> (e)->serial;
}

bool
is_alive (std::uint64_t serial)
{
  return live_serials().count (serial) != 0;
}

unsigned
disposed_count (ast_manager const &m)
{
  manager_state const *st = state_of (&m);
  return st != nullptr ? st->disposed : 0;
}

std::string
name_of (ast_manager const &m)
{
  manager_state const *st = state_of (&m);
  return st != nullptr ? serial_name ('m', st->serial) : "m?";
}

std::vector<expr *> &
constant_queries()
{
  static std::vector<expr *> log;
  return log;
}

} // namespace q9host
