// Node iterators over graphs built with the stand-in node layer: apply
// parents from the tail, all parents once per position, flattened args
// chains, lambda chains, and the params of an expression through the
// instance's parameterized_map.  Every test gives back what it built; the
// nodes a test leaves to the instance are counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/containers/vorlhash.h"
#include "core/containers/vorliter.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"
#include "tests/support/node_fixture.hpp"
#include "tests/support/iter_collect.hpp"
#include "tests/support/misuse.hpp"

namespace {

using vorlane_test::apply_parents;
using vorlane_test::args_of;
using vorlane_test::full_parents;
using vorlane_test::lambdas_of;
using vorlane_test::Nodes;

class NodeIter : public vorlane_test::NodeFixture
{
protected:
  Nodes
  params (VorlNode *n, int32_t *num)
  {
    return vorlane_test::params_of (vorl, n, num);
  }
};

TEST_F (NodeIter, NodeWithoutParentsHasNone)
{
  VorlNode *x = var();
  EXPECT_EQ (apply_parents (x), Nodes{});
  EXPECT_EQ (full_parents (x), Nodes{});
}

TEST_F (NodeIter, ApplyParentsFromTheTailStopAtTheFirstOtherParent)
{
  VorlNode *f = keep (vorl_host_uf (vorl, 8, "f"));
  VorlNode *g = keep (vorl_host_uf (vorl, 8, "g"));
  VorlNode *x = var ("x");
  VorlNode *a = keep (vorl_host_args (vorl, 1, &x));
  // Interleaved on purpose: an equality comes between the applies, and a
  // later one goes to the head, past the walk's end.
  VorlNode *ap1 = keep (vorl_host_apply (vorl, f, a));
  VorlNode *eq  = node (VORL_FUN_EQ_NODE, 2, f, g);
  VorlNode *ap2 = keep (vorl_host_apply (vorl, f, a));
  VorlNode *eq2 = node (VORL_FUN_EQ_NODE, 2, g, f);

  EXPECT_EQ (apply_parents (f), (Nodes{ ap2, ap1 }));
  EXPECT_EQ (apply_parents (vorl_invert_node (f)), (Nodes{ ap2, ap1 }));
  EXPECT_EQ (full_parents (f), (Nodes{ eq2, eq, ap1, ap2 }));
  EXPECT_EQ (vorl_get_tag_node (f->parent_tail), 0);
  EXPECT_EQ (vorl_get_tag_node (g->parent_head), 0);
  EXPECT_EQ (vorl_get_tag_node (g->parent_tail), 1);
  EXPECT_EQ (apply_parents (g), Nodes{});
  EXPECT_EQ (full_parents (ap2), Nodes{});
  EXPECT_EQ (vorl_host_refs (f), 5);
}

TEST_F (NodeIter, FullParentsComeOncePerPosition)
{
  VorlNode *x = var ("x"), *y = var ("y");
  VorlNode *both = node (VORL_AND_NODE, 2, x, vorl_invert_node (x));
  VorlNode *mid  = node (VORL_BCOND_NODE, 3, y, x, x);
  VorlNode *last = node (VORL_BCOND_NODE, 3, y, vorl_invert_node (x), y);
  EXPECT_EQ (full_parents (x), (Nodes{ last, mid, mid, both, both }));
  EXPECT_EQ (full_parents (vorl_invert_node (x)),
             (Nodes{ last, mid, mid, both, both }));
  EXPECT_EQ (full_parents (y), (Nodes{ last, last, mid }));
  // Releasing a parent unlinks every position it held.
  drop (mid);
  EXPECT_EQ (full_parents (x), (Nodes{ last, both, both }));
  EXPECT_EQ (full_parents (y), (Nodes{ last, last }));
  drop (last);
  EXPECT_EQ (full_parents (y), Nodes{});
}

TEST_F (NodeIter, ArgsChainsAreFlattenedWithTagsKept)
{
  VorlNode *x[5];
  for (VorlNode *&v : x)
    v = var();
  VorlNode *inner = node (VORL_ARGS_NODE, 3, x[2], x[3], x[4]);
  VorlNode *outer = node (VORL_ARGS_NODE, 3, x[0], x[1], inner);
  EXPECT_EQ (args_of (outer), (Nodes{ x[0], x[1], x[2], x[3], x[4] }));
  EXPECT_EQ (args_of (inner), (Nodes{ x[2], x[3], x[4] }));

  VorlNode *nx1 = vorl_invert_node (x[1]);
  VorlNode *one = node (VORL_ARGS_NODE, 1, nx1);
  EXPECT_EQ (args_of (one), Nodes{ nx1 });
  VorlNode *deep
      = node (VORL_ARGS_NODE, 2, x[0], node (VORL_ARGS_NODE, 2, nx1, one));
  EXPECT_EQ (args_of (deep), (Nodes{ x[0], nx1, nx1 }));
}

TEST_F (NodeIter, ArgsChainsNestInTheLastChild)
{
  Nodes x;
  for (const char *name : { "x1", "x2", "x3", "x4", "x5", "x6", "x7" })
    x.push_back (var (name));
  struct Case
  {
    int32_t argc;
    std::vector<int32_t> arities; // outermost first
  };
  const Case cases[] = { { 1, { 1 } },
                         { 3, { 3 } },
                         { 4, { 3, 2 } },
                         { 5, { 3, 3 } },
                         { 7, { 3, 3, 3 } } };
  for (const Case &c : cases) {
    Nodes given (x.begin(), x.begin() + c.argc);
    given[c.argc - 1] = vorl_invert_node (given[c.argc - 1]);
    VorlNode *a       = vorl_host_args (vorl, c.argc, given.data());
    std::vector<int32_t> arities;
    for (VorlNode *n = a; n;) {
      arities.push_back (n->arity);
      VorlNode *last = n->e[n->arity - 1];
      n              = vorl_node_kind (last) == VORL_ARGS_NODE ? last : nullptr;
    }
    EXPECT_EQ (arities, c.arities) << c.argc;
    EXPECT_EQ (args_of (a), given) << c.argc;
    vorl_release_exp (vorl, a);
  }
}

TEST_F (NodeIter, LambdaChainsRunOutermostFirst)
{
  VorlNode *p1 = param ("p1"), *p2 = param ("p2"), *p3 = param ("p3");
  VorlNode *body  = node (VORL_ADD_NODE, 2, p1, p2);
  VorlNode *inner = keep (vorl_host_lambda (vorl, p2, body));
  VorlNode *outer = keep (vorl_host_lambda (vorl, p1, inner));
  VorlNode *top   = keep (vorl_host_lambda (vorl, p3, outer));
  EXPECT_EQ (inner->chain_length, 1);
  EXPECT_EQ (outer->chain_length, 2);
  EXPECT_EQ (top->chain_length, 3);
  EXPECT_EQ (outer->e[0], p1);
  EXPECT_EQ (outer->e[1], inner);
  EXPECT_EQ (lambdas_of (outer), (Nodes{ outer, inner }));
  EXPECT_EQ (lambdas_of (top), (Nodes{ top, outer, inner }));
  EXPECT_EQ (lambdas_of (inner), Nodes{ inner });
  EXPECT_EQ (lambdas_of (body), Nodes{});
  EXPECT_EQ (lambdas_of (nullptr), Nodes{});
}

// The iterator over a map built by hand: insertion order of the set, and a
// param answered without looking at the map.
TEST_F (NodeIter, ParamsOfAnExpressionComeFromTheParameterizedMap)
{
  VorlNode *p1 = param(), *p2 = param(), *p3 = param();
  VorlNode *e     = node (VORL_ADD_NODE, 2, p2, p1);
  VorlNode *other = node (VORL_MUL_NODE, 2, p1, p1);
  int32_t num     = -1;

  // Without a map: a param is its own set, anything else has none.
  EXPECT_EQ (params (p1, &num), Nodes{ p1 });
  EXPECT_EQ (num, 1);
  EXPECT_EQ (params (e, &num), Nodes{});
  EXPECT_EQ (num, 0);

  VorlPtrHashTable *map = vorl_new_ptr_hash_table (vorl->mm, nullptr, nullptr);
  VorlPtrHashTable *set = vorl_new_ptr_hash_table (vorl->mm, nullptr, nullptr);
  for (VorlNode *p : { p2, p3, p1 })
    vorl_insert_in_ptr_hash_table (set, p);
  vorl_insert_in_ptr_hash_table (map, e)->data.as_ptr = set;
  vorl->parameterized_map                             = map;

  EXPECT_EQ (params (e, &num), (Nodes{ p2, p3, p1 }));
  EXPECT_EQ (num, 3);
  EXPECT_EQ (params (p3, &num), Nodes{ p3 }) << "the map is not consulted";
  EXPECT_EQ (num, 1);
  EXPECT_EQ (params (other, &num), Nodes{});
  EXPECT_EQ (num, 0);
  EXPECT_EQ (params (nullptr, &num), Nodes{});
  EXPECT_EQ (num, 0);

  vorl->parameterized_map = nullptr;
  vorl_delete_ptr_hash_table (set);
  vorl_delete_ptr_hash_table (map);
}

// The iterator over the map the node layer keeps: created on the first
// registration, each param once, in the order of registration.
TEST_F (NodeIter, RegisteredParamsComeOnceInRegistrationOrder)
{
  VorlNode *p = param ("p");
  VorlNode *q = param ("q");
  VorlNode *x = var ("x");
  VorlNode *e = node (VORL_MUL_NODE, 2, p, q);
  int32_t num = -1;

  // No map yet: nothing, and the map is created only on registration.
  EXPECT_EQ (params (e, &num), Nodes{});
  EXPECT_EQ (num, 0);
  EXPECT_EQ (vorl->parameterized_map, nullptr);
  EXPECT_EQ (params (p, &num), Nodes{ p });
  EXPECT_EQ (num, 1);

  VorlNode *qp[] = { q, p };
  VorlNode *pp[] = { vorl_invert_node (p) };
  vorl_host_add_params (vorl, e, 0, qp);
  EXPECT_EQ (vorl->parameterized_map, nullptr);
  vorl_host_add_params (vorl, e, 2, qp);
  vorl_host_add_params (vorl, vorl_invert_node (e), 1, pp); // already there
  EXPECT_EQ (params (e, &num), (Nodes{ q, p }));
  EXPECT_EQ (num, 2);
  EXPECT_EQ (params (x, &num), Nodes{});
  EXPECT_EQ (num, 0);
  EXPECT_EQ (params (nullptr, &num), Nodes{});
  EXPECT_EQ (num, 0);
  // The map holds one reference on the expression and on each param.
  EXPECT_EQ (vorl_host_refs (e), 2);
  EXPECT_EQ (vorl_host_refs (p), 3);
  // Still alive through the map until the instance goes: e, p and q.
  leftover = 3;
}

// Debug builds stop a next step past each walk's end, and a walk started on
// a node it does not take, at an assertion that names the misuse.
using NodeIterMisuse = vorlane_test::SkipWithoutAsserts<NodeIter>;

TEST_F (NodeIterMisuse, StopsADebugBuild)
{
  const vorlane_test::MisuseCase cases[] = {
    { "apply parents past the end", "next after the apply parents have ended",
      [&] {
        VorlApplyParentIterator it;
        init_apply_parent_iterator (&it, var());
        next_parent_apply_parent_iterator (&it);
      } },
    { "parents past the end", "next after the parents have ended",
      [&] {
        VorlNode *x = var();
        node (VORL_AND_NODE, 2, x, var());
        VorlFullParentIterator it;
        init_full_parent_iterator (&it, x);
        next_parent_full_parent_iterator (&it);
        next_parent_full_parent_iterator (&it);
      } },
    { "arguments past the end", "next after the arguments have ended",
      [&] {
        VorlNode *x = var();
        VorlArgsIterator it;
        init_args_iterator (&it, keep (vorl_host_args (vorl, 1, &x)));
        next_args_iterator (&it);
        next_args_iterator (&it);
      } },
    { "args walk on another kind", "the args iterator starts at an args node",
      [&] {
        VorlArgsIterator it;
        init_args_iterator (&it, var());
      } },
    { "lambda chain past the end", "next after the lambda chain ended",
      [&] {
        VorlLambdaIterator it;
        init_lambda_iterator (&it, var());
        next_lambda_iterator (&it);
      } },
    { "params past the end", "next after the params have ended",
      [&] {
        VorlParameterizedIterator it;
        init_parameterized_iterator (vorl, &it, param());
        next_parameterized_iterator (&it);
        next_parameterized_iterator (&it);
      } },
    { "params of an inverted node",
      "the parameterized iterator takes a node that is not inverted",
      [&] {
        VorlParameterizedIterator it;
        init_parameterized_iterator (vorl, &it, vorl_invert_node (var()));
      } },
  };
  vorlane_test::expect_stops (cases);
}

} // namespace
