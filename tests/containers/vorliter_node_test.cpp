// Node iterators over graphs built with the stand-in node layer: apply
// parents from the tail, all parents with their positions, flattened args
// chains, lambda chains, and the params of an expression through the
// instance's parameterized_map.  Every test gives back what it built.
#include <gtest/gtest.h>

#include <vector>

#include "core/containers/vorlhash.h"
#include "core/containers/vorliter.h"
#include "host/vorlhost.h"

namespace {

class NodeIter : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    vorl = vorl_host_new();
  }
  void
  TearDown() override
  {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      vorl_release_exp (vorl, *it);
    EXPECT_EQ (vorl_host_num_nodes (vorl), 0);
    EXPECT_EQ (vorl_host_delete (vorl), 0u) << "bytes left in the manager";
  }
  // A node owned by the fixture (released in reverse order of creation).
  VorlNode *
  node (int32_t kind,
        int32_t arity,
        VorlNode *c0 = nullptr,
        VorlNode *c1 = nullptr,
        VorlNode *c2 = nullptr)
  {
    VorlNode *n = vorl_host_node (vorl, kind, 8, arity, c0, c1, c2);
    made.push_back (n);
    return n;
  }
  VorlNode *
  var()
  {
    return node (VORL_VAR_NODE, 0);
  }
  VorlNode *
  param()
  {
    return node (VORL_PARAM_NODE, 0);
  }

  static std::vector<VorlNode *>
  apply_parents (VorlNode *n)
  {
    std::vector<VorlNode *> res;
    VorlApplyParentIterator it;
    init_apply_parent_iterator (&it, n);
    while (has_next_parent_apply_parent_iterator (&it))
      res.push_back (next_parent_apply_parent_iterator (&it));
    return res;
  }
  static std::vector<VorlNode *>
  full_parents (VorlNode *n)
  {
    std::vector<VorlNode *> res;
    VorlFullParentIterator it;
    init_full_parent_iterator (&it, n);
    while (has_next_parent_full_parent_iterator (&it))
      res.push_back (next_parent_full_parent_iterator (&it));
    return res;
  }
  static std::vector<VorlNode *>
  args (VorlNode *n)
  {
    std::vector<VorlNode *> res;
    VorlArgsIterator it;
    init_args_iterator (&it, n);
    while (has_next_args_iterator (&it))
      res.push_back (next_args_iterator (&it));
    return res;
  }
  static std::vector<VorlNode *>
  lambdas (VorlNode *n)
  {
    std::vector<VorlNode *> res;
    VorlLambdaIterator it;
    init_lambda_iterator (&it, n);
    while (has_next_lambda_iterator (&it))
      res.push_back (next_lambda_iterator (&it));
    return res;
  }
  std::vector<VorlNode *>
  params (VorlNode *n, int32_t *num)
  {
    std::vector<VorlNode *> res;
    VorlParameterizedIterator it;
    init_parameterized_iterator (vorl, &it, n);
    *num = it.num_params;
    while (has_next_parameterized_iterator (&it))
      res.push_back (next_parameterized_iterator (&it));
    return res;
  }

  Vorl *vorl = nullptr;
  std::vector<VorlNode *> made;
};

using Nodes = std::vector<VorlNode *>;

TEST_F (NodeIter, NodeWithoutParentsHasNone)
{
  VorlNode *x = var();
  EXPECT_EQ (apply_parents (x), Nodes{});
  EXPECT_EQ (full_parents (x), Nodes{});
}

TEST_F (NodeIter, ApplyParentsFromTheTailStopAtTheFirstOtherParent)
{
  VorlNode *f = node (VORL_UF_NODE, 0), *g = node (VORL_UF_NODE, 0);
  VorlNode *a   = node (VORL_ARGS_NODE, 1, var());
  VorlNode *eq  = node (VORL_FUN_EQ_NODE, 2, f, g);
  VorlNode *ap1 = node (VORL_APPLY_NODE, 2, f, a);
  VorlNode *ap2 = node (VORL_APPLY_NODE, 2, f, a);
  // A later non-apply parent goes to the head, after the walk's end.
  VorlNode *eq2 = node (VORL_FUN_EQ_NODE, 2, g, f);
  EXPECT_EQ (apply_parents (f), (Nodes{ ap2, ap1 }));
  EXPECT_EQ (apply_parents (vorl_invert_node (f)), (Nodes{ ap2, ap1 }));
  EXPECT_EQ (full_parents (f), (Nodes{ eq2, eq, ap1, ap2 }));
  EXPECT_EQ (apply_parents (g), Nodes{});
}

TEST_F (NodeIter, FullParentsComeOncePerPosition)
{
  VorlNode *x = var(), *y = var();
  VorlNode *both = node (VORL_AND_NODE, 2, x, x);
  VorlNode *mid  = node (VORL_BCOND_NODE, 3, y, vorl_invert_node (x), y);
  VorlNode *last = node (VORL_ADD_NODE, 2, y, x);
  EXPECT_EQ (full_parents (x), (Nodes{ last, mid, both, both }));
  EXPECT_EQ (full_parents (vorl_invert_node (x)),
             (Nodes{ last, mid, both, both }));
  EXPECT_EQ (full_parents (y), (Nodes{ last, mid, mid }));
}

TEST_F (NodeIter, ArgsChainsAreFlattenedWithTagsKept)
{
  VorlNode *x[5];
  for (VorlNode *&v : x)
    v = var();
  VorlNode *inner = node (VORL_ARGS_NODE, 3, x[2], x[3], x[4]);
  VorlNode *outer = node (VORL_ARGS_NODE, 3, x[0], x[1], inner);
  EXPECT_EQ (args (outer), (Nodes{ x[0], x[1], x[2], x[3], x[4] }));
  EXPECT_EQ (args (inner), (Nodes{ x[2], x[3], x[4] }));

  VorlNode *nx1 = vorl_invert_node (x[1]);
  VorlNode *one = node (VORL_ARGS_NODE, 1, nx1);
  EXPECT_EQ (args (one), Nodes{ nx1 });
  VorlNode *deep
      = node (VORL_ARGS_NODE, 2, x[0], node (VORL_ARGS_NODE, 2, nx1, one));
  EXPECT_EQ (args (deep), (Nodes{ x[0], nx1, nx1 }));
}

TEST_F (NodeIter, LambdaChainsRunOutermostFirst)
{
  VorlNode *p1 = param(), *p2 = param();
  VorlNode *body      = node (VORL_ADD_NODE, 2, p1, p2);
  VorlNode *inner     = node (VORL_LAMBDA_NODE, 2, p2, body);
  VorlNode *outer     = node (VORL_LAMBDA_NODE, 2, p1, inner);
  inner->chain_length = 1;
  outer->chain_length = 2;
  EXPECT_EQ (lambdas (outer), (Nodes{ outer, inner }));
  EXPECT_EQ (lambdas (inner), Nodes{ inner });
  EXPECT_EQ (lambdas (body), Nodes{});
  EXPECT_EQ (lambdas (nullptr), Nodes{});
}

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

} // namespace
