// Stand-in graph extras: params and their bindings, lambdas, args chains,
// applies, slices, the instance's parameterized_map and the VORL-like dump.
// A binding holds one reference on the bound expression and one on its
// param; the map holds one reference on each expression it has an entry for
// and one on each param of its sets.  vorl_host_graph_fini gives all of
// these back and deletes the sets and the map, before the node layer frees
// what is left.
#include "host/vorlhost_graph.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "core/containers/vorlhash.h"
#include "host/vorlhost_internal.hpp"

namespace {

// Kind names of the dump; unlike the node texts the two equalities differ.
const char *const DUMP_NAMES[VORL_NUM_NODE_KINDS]
    = { "invalid", "const", "var",  "param",  "slice", "and",
        "beq",     "feq",   "add",  "mul",    "ult",   "sll",
        "srl",     "udiv",  "urem", "concat", "apply", "lambda",
        "bcond",   "args",  "uf",   "proxy" };

const char *
dump_name (int32_t kind)
{
  return kind < VORL_NUM_NODE_KINDS ? DUMP_NAMES[kind] : "unknown";
}

VorlPtrHashTable *
param_set (Vorl *vorl, VorlNode *exp)
{
  if (!vorl->parameterized_map)
    vorl->parameterized_map = vorl_new_ptr_hash_table (vorl->mm, 0, 0);
  VorlPtrHashTable *map    = vorl->parameterized_map;
  VorlPtrHashBucket *entry = vorl_find_in_ptr_hash_table (map, exp);
  if (!entry) {
    entry              = vorl_insert_in_ptr_hash_table (map, exp);
    entry->data.as_ptr = vorl_new_ptr_hash_table (vorl->mm, 0, 0);
    vorl_copy_exp (vorl, exp);
  }
  return static_cast<VorlPtrHashTable *> (entry->data.as_ptr);
}

void
release_bindings (Vorl *vorl)
{
  // Collected first: unbinding may free nodes and so change the live list.
  // A bound param holds a reference on itself, so none of these goes away
  // before its own turn.
  std::vector<VorlNode *> bound;
  for (VorlHostNode *n = vorl->core->live_head; n; n = n->live_next)
    if (vorl_node_kind (&n->node) == VORL_PARAM_NODE && n->assignment)
      bound.push_back (&n->node);
  for (VorlNode *p : bound)
    vorl_host_bind_param (vorl, p, nullptr);
}

void
release_parameterized_map (Vorl *vorl)
{
  VorlPtrHashTable *map = vorl->parameterized_map;
  if (!map) return;
  vorl->parameterized_map = nullptr;
  for (VorlPtrHashBucket *b = map->first; b; b = b->next) {
    auto *set = static_cast<VorlPtrHashTable *> (b->data.as_ptr);
    for (VorlPtrHashBucket *p = set->first; p; p = p->next)
      vorl_release_exp (vorl, static_cast<VorlNode *> (p->key));
    vorl_delete_ptr_hash_table (set);
    vorl_release_exp (vorl, static_cast<VorlNode *> (b->key));
  }
  vorl_delete_ptr_hash_table (map);
}

void
dump_line (FILE *file, const VorlNode *n)
{
  int32_t kind = vorl_node_kind (n);
  const VorlHostNode *h = vorl_host_of (n);
  std::fprintf (file, "%d %s %d", n->id, dump_name (kind), h->width);
  for (int32_t i = 0; i < n->arity; i++)
    std::fprintf (file, " %d", vorl_get_id_node (n->e[i]));
  if (kind == VORL_SLICE_NODE)
    std::fprintf (file, " %d %d", n->upper, n->lower);
  if (h->bits) std::fprintf (file, " %s", h->bits);
  if (h->symbol) std::fprintf (file, " %s", h->symbol);
  std::fputc ('\n', file);
}

} // namespace

extern "C" {

VorlNode *
vorl_host_param (Vorl *vorl, int32_t width, const char *symbol)
{
  return vorl_host_symbol_node (vorl, VORL_PARAM_NODE, width, symbol);
}

void
vorl_host_bind_param (Vorl *vorl, VorlNode *param, VorlNode *exp)
{
  VorlHostNode *p = vorl_host_of (param);
  VorlNode *old   = p->assignment;
  // Take the new references before giving back the old ones: exp may be
  // kept alive only by the old binding.
  if (exp) {
    vorl_copy_exp (vorl, exp);
    vorl_copy_exp (vorl, &p->node);
  }
  p->assignment = exp;
  if (old) {
    vorl_release_exp (vorl, old);
    vorl_release_exp (vorl, &p->node);
  }
}

VorlNode *
vorl_param_cur_assignment (VorlNode *param)
{
  return vorl_host_of (param)->assignment;
}

VorlNode *
vorl_host_uf (Vorl *vorl, int32_t width, const char *symbol)
{
  return vorl_host_symbol_node (vorl, VORL_UF_NODE, width, symbol);
}

VorlNode *
vorl_host_lambda (Vorl *vorl, VorlNode *param, VorlNode *body)
{
  VorlNode *n = vorl_host_node (vorl, VORL_LAMBDA_NODE, vorl_host_width (body),
                                2, param, body, 0);
  n->chain_length = 1;
  if (vorl_node_kind (body) == VORL_LAMBDA_NODE)
    n->chain_length += vorl_real_addr_node (body)->chain_length;
  return n;
}

VorlNode *
vorl_host_args_node (
    Vorl *vorl, int32_t arity, VorlNode *a0, VorlNode *a1, VorlNode *a2)
{
  return vorl_host_node (vorl, VORL_ARGS_NODE, 0, arity, a0, a1, a2);
}

VorlNode *
vorl_host_args (Vorl *vorl, int32_t argc, VorlNode *const *args)
{
  if (argc <= 3)
    return vorl_host_args_node (vorl, argc, args[0], argc > 1 ? args[1] : 0,
                                argc > 2 ? args[2] : 0);
  VorlNode *rest = vorl_host_args (vorl, argc - 2, args + 2);
  VorlNode *n    = vorl_host_args_node (vorl, 3, args[0], args[1], rest);
  vorl_release_exp (vorl, rest);
  return n;
}

VorlNode *
vorl_host_apply (Vorl *vorl, VorlNode *fun, VorlNode *args)
{
  return vorl_host_node (vorl, VORL_APPLY_NODE, vorl_host_width (fun), 2, fun,
                         args, 0);
}

VorlNode *
vorl_host_slice (Vorl *vorl, VorlNode *exp, int32_t upper, int32_t lower)
{
  VorlNode *n
      = vorl_host_node (vorl, VORL_SLICE_NODE, upper - lower + 1, 1, exp, 0, 0);
  n->upper = upper;
  n->lower = lower;
  return n;
}

void
vorl_host_add_params (Vorl *vorl,
                      VorlNode *exp,
                      int32_t n,
                      VorlNode *const *params)
{
  if (n <= 0) return;
  VorlPtrHashTable *set = param_set (vorl, vorl_real_addr_node (exp));
  for (int32_t i = 0; i < n; i++) {
    VorlNode *p = vorl_real_addr_node (params[i]);
    if (vorl_find_in_ptr_hash_table (set, p)) continue;
    vorl_insert_in_ptr_hash_table (set, p);
    vorl_copy_exp (vorl, p);
  }
}

// One line per node, children before their parents, each node once:
// "id kind width child-ids... [upper lower] [bits] [symbol]", then
// "root <signed id>" naming the expression itself.
void
vorl_dump_vorl_node (Vorl *vorl, FILE *file, VorlNode *exp)
{
  (void)vorl;
  if (!exp) return;
  std::unordered_set<const VorlNode *> done;
  // Explicit stack of (node, next child to visit): deep graphs would
  // overflow the call stack.
  std::vector<std::pair<const VorlNode *, int32_t>> stack;
  stack.emplace_back (vorl_real_addr_node (exp), 0);
  done.insert (stack.back().first);
  while (!stack.empty()) {
    auto &[n, next] = stack.back();
    if (next < n->arity) {
      const VorlNode *c = vorl_real_addr_node (n->e[next++]);
      if (done.insert (c).second) stack.emplace_back (c, 0);
      continue;
    }
    dump_line (file, n);
    stack.pop_back();
  }
  std::fprintf (file, "root %d\n", vorl_get_id_node (exp));
}

} // extern "C"

void
vorl_host_graph_fini (Vorl *vorl)
{
  release_bindings (vorl);
  release_parameterized_map (vorl);
}
