/* Parameter cache tuples: keys that identify an expression together with
 * the expressions its params are bound to at creation, so the expression
 * layer can cache a result per binding.  `args` lists first the bindings of
 * the params of the lambda chain the expression starts (outermost first),
 * then those of the params it depends on (parameterized_map order).
 *
 * A tuple owns its record and its `args` array (both from the instance's
 * memory manager) and holds one reference on `exp` and one on every entry
 * of `args`; deleting it gives all of them back.  Its fields never change.
 * The hash and compare functions have the shapes of a pointer hash table's
 * (VorlHashPtr, VorlCmpPtr), so tables keyed by tuples can use them. */
#ifndef VORLANE_CORE_EXPR_VORLPARAMCACHE_H
#define VORLANE_CORE_EXPR_VORLPARAMCACHE_H

#include <stdint.h>

#include "core/expr/vorlnode.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VorlParamCacheTuple VorlParamCacheTuple;

struct VorlParamCacheTuple
{
  uint32_t hash;    /* (id of exp + signed ids of args) * 7334147, mod 2^32 */
  int32_t num_args; /* entries in `args` */
  VorlNode **args;  /* the bindings, tags kept; null when num_args is 0 */
  VorlNode *exp;    /* the expression, never inverted */
};

/* A tuple for `exp` (not null, not inverted) under the current bindings of
 * its params; every param met must be bound.  The node layer's
 * chain_length of a lambda must count its chain: a debug build stops on a
 * chain longer or shorter than that.  A release build then keeps the
 * bindings in their order up to chain_length plus the number of params,
 * dropping the rest, or keeps fewer when there are fewer; no slot of `args`
 * is ever left unset. */
VorlParamCacheTuple *vorl_new_param_cache_tuple (Vorl *vorl, VorlNode *exp);

/* Gives back the tuple's references and memory. */
void vorl_delete_param_cache_tuple (Vorl *vorl, VorlParamCacheTuple *t);

/* The hash stored at creation. */
uint32_t vorl_hash_param_cache_tuple (const void *t);

/* 0 when equal; otherwise ordered by argument count, then by the id of
 * `exp`, then by the signed ids of the arguments in order.  The result is
 * the first difference found (first minus second), kept within int32. */
int32_t vorl_compare_param_cache_tuple (const void *a, const void *b);

/* An independent copy holding its own references. */
VorlParamCacheTuple *vorl_copy_param_cache_tuple (Vorl *vorl,
                                                  const VorlParamCacheTuple *t);

#ifdef __cplusplus
}
#endif

#endif
