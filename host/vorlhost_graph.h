/* Stand-in graph constructors: params with a current binding, lambdas with
 * their chain length, args chains, applies, slices, the instance's
 * parameterized_map and a VORL-like dump of a node.  Built on
 * vorl_host_node, so every node here is reference counted and linked into
 * its children's parent lists (apply parents at the tail).  No module
 * includes this header; tests, benchmarks and other stand-in files do.
 *
 * References: every constructor returns a node with one reference for the
 * caller.  A binding holds one reference on the bound expression and one on
 * the param itself (so a bound param outlives its binding); rebinding or
 * unbinding gives both back, and deleting the instance gives back those of
 * bindings still in place.  The parameterized_map holds one reference on
 * every expression it has an entry for and on every param in its sets,
 * given back when the instance is deleted. */
#ifndef VORLANE_HOST_VORLHOST_GRAPH_H
#define VORLANE_HOST_VORLHOST_GRAPH_H

#include <stdint.h>
#include <stdio.h>

#include "core/expr/vorlnode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A param (kind param) of the given width, unbound; `symbol` may be null. */
VorlNode *vorl_host_param (Vorl *vorl, int32_t width, const char *symbol);

/* Binds `param` to `exp` (a tagged pointer, kept with its tag), or unbinds
 * it when `exp` is null.  The previous binding, if any, is given back. */
void vorl_host_bind_param (Vorl *vorl, VorlNode *param, VorlNode *exp);

/* An uninterpreted function (kind uf) of the given result width. */
VorlNode *vorl_host_uf (Vorl *vorl, int32_t width, const char *symbol);

/* A lambda over `param` (child 0) with `body` (child 1).  Its chain_length
 * is 1 plus the body's chain_length when the body is a lambda, else 1. */
VorlNode *vorl_host_lambda (Vorl *vorl, VorlNode *param, VorlNode *body);

/* One args node with 1 to 3 children taken as given (the last may be a
 * further args node). */
VorlNode *vorl_host_args_node (
    Vorl *vorl, int32_t arity, VorlNode *a0, VorlNode *a1, VorlNode *a2);

/* An args chain holding `argc` (>= 1) arguments: up to three fit in one
 * node; more give two arguments and a nested chain of the rest, e.g.
 * x1 x2 (x3 x4 x5) for five. */
VorlNode *vorl_host_args (Vorl *vorl, int32_t argc, VorlNode *const *args);

/* An apply of `fun` (child 0) to the args chain `args` (child 1). */
VorlNode *vorl_host_apply (Vorl *vorl, VorlNode *fun, VorlNode *args);

/* Bits upper..lower of `exp`; `upper` is the first bound, `lower` the
 * second. */
VorlNode *
vorl_host_slice (Vorl *vorl, VorlNode *exp, int32_t upper, int32_t lower);

/* Registers that `exp` depends on the `n` params given: the instance's
 * parameterized_map is created on first use, `exp` (tag cleared) gets an
 * entry whose set receives every param not yet in it, in the order given.
 * With n == 0 nothing changes, so every set in the map is non-empty. */
void vorl_host_add_params (Vorl *vorl,
                           VorlNode *exp,
                           int32_t n,
                           VorlNode *const *params);

#ifdef __cplusplus
}
#endif

#endif
