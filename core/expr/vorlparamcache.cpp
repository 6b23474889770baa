// Parameter cache tuples.  The hash is computed once at creation from ids
// already at hand; comparison looks at the counts and the expression before
// any argument and stops at the first difference.  Every reference a tuple
// takes with vorl_copy_exp is given back by vorl_delete_param_cache_tuple,
// and every block is freed with the size it was allocated with.
#include "core/expr/vorlparamcache.h"

#include <cassert>

#include "core/containers/vorliter.h"

namespace {

// The sum of the ids is multiplied by this, in wrapping 32-bit arithmetic.
constexpr uint32_t HASH_FACTOR = 7334147u;

// Adds `exp` (one more reference) as entry *pos of t's args, and its signed
// id to h.  The array is sized by the chain length the node layer states;
// a chain longer than that stops a debug build, and a release build never
// writes past the array.
void
add_arg (Vorl *vorl,
         VorlParamCacheTuple *t,
         int32_t *pos,
         VorlNode *exp,
         uint32_t *h)
{
  assert (*pos < t->num_args
          && "a lambda chain longer than its chain_length: more bindings "
             "than tuple slots");
  if (*pos >= t->num_args) return; // defensive: more bindings than slots
  t->args[(*pos)++] = vorl_copy_exp (vorl, exp);
  *h += static_cast<uint32_t> (vorl_get_id_node (exp));
}

// The bindings of the params of the lambda chain that starts at exp.
void
add_chain_bindings (Vorl *vorl,
                    VorlParamCacheTuple *t,
                    int32_t *pos,
                    uint32_t *h)
{
  VorlLambdaIterator it;
  init_lambda_iterator (&it, t->exp);
  while (has_next_lambda_iterator (&it)) {
    VorlNode *lambda = vorl_real_addr_node (next_lambda_iterator (&it));
    add_arg (vorl, t, pos, vorl_param_cur_assignment (lambda->e[0]), h);
  }
}

VorlNode **
new_args (Vorl *vorl, int32_t n)
{
  if (n <= 0) return nullptr;
  return static_cast<VorlNode **> (
      vorl_malloc (vorl->mm, static_cast<size_t> (n) * sizeof (VorlNode *)));
}

// Every slot must hold a binding before the tuple is handed out: deletion
// releases each one.  A chain shorter than its chain_length leaves slots
// unset; a debug build stops there, and a release build keeps only the
// bindings it has.
void
fit_args (Vorl *vorl, VorlParamCacheTuple *t, int32_t filled)
{
  assert (filled == t->num_args
          && "a lambda chain shorter than its chain_length: tuple slots "
             "left unset");
  if (filled >= t->num_args) return;
  /* At least one: a lambda's chain always holds the lambda itself. */
  size_t had  = static_cast<size_t> (t->num_args) * sizeof (VorlNode *); // defensive: unset slots
  size_t kept = static_cast<size_t> (filled) * sizeof (VorlNode *); // defensive: unset slots
  void *args  = vorl_realloc (vorl->mm, t->args, had, kept); // defensive: unset slots
  t->args     = static_cast<VorlNode **> (args); // defensive: unset slots
  t->num_args = filled; // defensive: unset slots
}

// a - b for two int32 values, cut to the int32 range so that the sign is
// always right (signed ids of opposite signs could overflow otherwise).
int32_t
difference (int32_t a, int32_t b)
{
  int64_t d = static_cast<int64_t> (a) - static_cast<int64_t> (b);
  if (d > INT32_MAX) return INT32_MAX;
  if (d < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t> (d);
}

} // namespace

extern "C" {

VorlParamCacheTuple *
vorl_new_param_cache_tuple (Vorl *vorl, VorlNode *exp)
{
  auto *t = static_cast<VorlParamCacheTuple *> (
      vorl_calloc (vorl->mm, 1, sizeof (VorlParamCacheTuple)));
  t->exp = vorl_copy_exp (vorl, exp);

  VorlParameterizedIterator it;
  init_parameterized_iterator (vorl, &it, t->exp);
  bool is_lambda = vorl_node_kind (t->exp) == VORL_LAMBDA_NODE;
  int32_t n      = it.num_params;
  if (is_lambda) n += vorl_real_addr_node (t->exp)->chain_length;

  uint32_t h = static_cast<uint32_t> (vorl_real_addr_node (t->exp)->id);
  if (n > 0) {
    t->num_args = n;
    t->args     = new_args (vorl, n);
    int32_t pos = 0;
    if (is_lambda) add_chain_bindings (vorl, t, &pos, &h);
    while (has_next_parameterized_iterator (&it))
      add_arg (vorl, t, &pos,
               vorl_param_cur_assignment (next_parameterized_iterator (&it)),
               &h);
    fit_args (vorl, t, pos);
  }
  t->hash = h * HASH_FACTOR;
  return t;
}

void
vorl_delete_param_cache_tuple (Vorl *vorl, VorlParamCacheTuple *t)
{
  vorl_release_exp (vorl, t->exp);
  if (t->args) {
    for (int32_t i = 0; i < t->num_args; i++)
      vorl_release_exp (vorl, t->args[i]);
    vorl_free (vorl->mm, t->args,
               static_cast<size_t> (t->num_args) * sizeof (VorlNode *));
  }
  vorl_free (vorl->mm, t, sizeof *t);
}

uint32_t
vorl_hash_param_cache_tuple (const void *t)
{
  return static_cast<const VorlParamCacheTuple *> (t)->hash;
}

int32_t
vorl_compare_param_cache_tuple (const void *a, const void *b)
{
  const auto *x = static_cast<const VorlParamCacheTuple *> (a);
  const auto *y = static_cast<const VorlParamCacheTuple *> (b);
  if (x->num_args != y->num_args) return x->num_args - y->num_args;
  int32_t ix = vorl_real_addr_node (x->exp)->id;
  int32_t iy = vorl_real_addr_node (y->exp)->id;
  if (ix != iy) return difference (ix, iy);
  for (int32_t i = 0; i < x->num_args; i++) {
    int32_t sx = vorl_get_id_node (x->args[i]);
    int32_t sy = vorl_get_id_node (y->args[i]);
    if (sx != sy) return difference (sx, sy);
  }
  return 0;
}

VorlParamCacheTuple *
vorl_copy_param_cache_tuple (Vorl *vorl, const VorlParamCacheTuple *t)
{
  auto *c = static_cast<VorlParamCacheTuple *> (
      vorl_calloc (vorl->mm, 1, sizeof (VorlParamCacheTuple)));
  c->exp      = vorl_copy_exp (vorl, t->exp);
  c->num_args = t->num_args;
  c->hash     = t->hash;
  c->args     = new_args (vorl, t->num_args);
  for (int32_t i = 0; i < t->num_args; i++)
    c->args[i] = vorl_copy_exp (vorl, t->args[i]);
  return c;
}

} // extern "C"
