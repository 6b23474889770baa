// The stand-in graph shapes that the node iterators walk: parent lists with
// apply parents at the tail, repeated children, args chains, lambda chains,
// params and the parameterized map, bindings and the dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/containers/vorliter.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"

namespace {

using Nodes = std::vector<VorlNode *>;

// Builds small graphs through the node layer and compares what the iterators and fields report
// with lists of nodes written out by hand. Each test gets its own instance, collects the
// references it owns in a list, and drains an iterator into a vector through one of the helpers.
// Those references must be given back before nodes are counted, because a held node stays alive
// whatever its parents do. Nodes kept by the parameterized map, by a binding or as an unreleased
// chain are left for the instance, whose deletion ends every test.
class ExprGraphTest : public ::testing::Test
{
protected:
  void
  TearDown() override
  {
    // Deletion has to report zero even for the tests that leave nodes behind, so the instance must
    // give those back itself.
    EXPECT_EQ (vorl_host_delete (vorl), 0u);
  }

  VorlNode *
  var (const char *name)
  {
    return keep (vorl_host_var (vorl, 8, name));
  }
  VorlNode *
  param (const char *name)
  {
    return keep (vorl_host_param (vorl, 8, name));
  }
  // The test drops its own references at the end; the nodes stay alive
  // through their parents until then.
  VorlNode *
  keep (VorlNode *n)
  {
    // Takes over the reference that the creating call returned; a node released by hand must also
    // be taken out of this list.
    held.push_back (n);
    return n;
  }
  void
  release_held()
  {
    // Newest first, so a parent is given back before the children it was built from.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
      vorl_release_exp (vorl, *it);
    // Emptied so that a second call cannot release the same references again.
    held.clear();
  }

  // Gives the newest apply first and ends at the first parent of another kind, so it is complete
  // only while the applies stay together at the tail.
  Nodes
  apply_parents (VorlNode *n)
  {
    Nodes out;
    VorlApplyParentIterator it;
    init_apply_parent_iterator (&it, n);
    while (has_next_parent_apply_parent_iterator (&it))
      out.push_back (next_parent_apply_parent_iterator (&it));
    return out;
  }
  // Starts at the head, so the other parents come first, newest first, and then the applies in the
  // order they were made.
  Nodes
  full_parents (VorlNode *n)
  {
    Nodes out;
    VorlFullParentIterator it;
    init_full_parent_iterator (&it, n);
    while (has_next_parent_full_parent_iterator (&it))
      out.push_back (next_parent_full_parent_iterator (&it));
    return out;
  }
  // A nested args node in the last position is entered and not returned itself, so the result
  // holds just the arguments.
  static Nodes
  args_of (VorlNode *n)
  {
    Nodes out;
    VorlArgsIterator it;
    init_args_iterator (&it, n);
    while (has_next_args_iterator (&it))
      out.push_back (next_args_iterator (&it));
    return out;
  }
  // Follows lambda bodies from the outside in and gives an empty list when the node is not a
  // lambda.
  static Nodes
  chain_of (VorlNode *n)
  {
    Nodes out;
    VorlLambdaIterator it;
    init_lambda_iterator (&it, n);
    while (has_next_lambda_iterator (&it))
      out.push_back (next_lambda_iterator (&it));
    return out;
  }
  // The count is read right after init, before any step, so tests can compare it with the number
  // of params the walk really returns.
  Nodes
  params_of (VorlNode *n, int32_t *num)
  {
    Nodes out;
    VorlParameterizedIterator it;
    init_parameterized_iterator (vorl, &it, n);
    *num = it.num_params;
    while (has_next_parameterized_iterator (&it))
      out.push_back (next_parameterized_iterator (&it));
    return out;
  }

  // The test framework makes a new fixture object for each test, so this initializer gives each
  // one a fresh instance.
  Vorl *vorl = vorl_host_new();
  Nodes held;
};

TEST_F (ExprGraphTest, ApplyParentsSitAtTheTailBehindOtherParents)
{
  VorlNode *f = keep (vorl_host_uf (vorl, 8, "f"));
  VorlNode *g = keep (vorl_host_uf (vorl, 8, "g"));
  VorlNode *x = var ("x");
  VorlNode *a = keep (vorl_host_args (vorl, 1, &x));
  // Interleaved on purpose: the equality comes between the applies.
  VorlNode *ap1 = keep (vorl_host_apply (vorl, f, a));
  VorlNode *eq  = keep (vorl_host_node (vorl, VORL_FUN_EQ_NODE, 1, 2, f, g, 0));
  VorlNode *ap2 = keep (vorl_host_apply (vorl, f, a));

  EXPECT_EQ (apply_parents (f), (Nodes{ ap2, ap1 }));
  // A tag on the node that is asked about makes no difference to its parents.
  EXPECT_EQ (apply_parents (vorl_invert_node (f)), (Nodes{ ap2, ap1 }));
  EXPECT_EQ (full_parents (f), (Nodes{ eq, ap1, ap2 }));
  // The tag on a parent link is the child's position in that parent: f is child 0 of ap2, while g
  // is child 1 of the equality.
  EXPECT_EQ (vorl_get_tag_node (f->parent_tail), 0);
  EXPECT_EQ (vorl_get_tag_node (g->parent_head), 1);
  // The list of g is not empty, but its tail is an equality, so the walk ends before its first
  // step.
  EXPECT_EQ (apply_parents (g), Nodes{});
  EXPECT_EQ (full_parents (ap2), Nodes{});
  // One reference is the test's own, and ap1, ap2 and the equality hold one each.
  EXPECT_EQ (vorl_host_refs (f), 4);
  release_held();
  EXPECT_EQ (vorl_host_num_nodes (vorl), 0);
}

TEST_F (ExprGraphTest, NodeTwiceChildOfOneParentIsVisitedPerPosition)
{
  VorlNode *x   = var ("x");
  VorlNode *y   = var ("y");
  VorlNode *one = keep (
      vorl_host_node (vorl, VORL_AND_NODE, 8, 2, x, vorl_invert_node (x), 0));
  VorlNode *two = keep (vorl_host_node (vorl, VORL_BCOND_NODE, 8, 3, y, x, x));
  // Each position has its own link, so a parent appears twice whether the child is repeated
  // plainly or inverted.
  EXPECT_EQ (full_parents (x), (Nodes{ two, two, one, one }));
  EXPECT_EQ (full_parents (y), (Nodes{ two }));
  // Releasing one parent unlinks both of its positions.
  vorl_release_exp (vorl, two);
  // The node was the last one kept, so popping it stops release_held from releasing it a second
  // time.
  held.pop_back();
  EXPECT_EQ (full_parents (x), (Nodes{ one, one }));
  EXPECT_EQ (full_parents (y), Nodes{});
  release_held();
}

TEST_F (ExprGraphTest, ArgsChainsNestInTheLastChild)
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
    // Inverting the final argument puts a tag in the innermost args node, where losing it while
    // flattening would show.
    given[c.argc - 1] = vorl_invert_node (given[c.argc - 1]);
    // Not added to held, because each case releases its own chain at the end of the round.
    VorlNode *a       = vorl_host_args (vorl, c.argc, given.data());
    std::vector<int32_t> arities;
    for (VorlNode *n = a; n;) {
      arities.push_back (n->arity);
      // An args node has at most three children, and the last one links to the rest. Seven
      // arguments become (x1, x2, next), (x3, x4, next) and (x5, x6, x7), so the arities are 3, 3,
      // 3.
      VorlNode *last = n->e[n->arity - 1];
      // The last child may be the inverted argument, so its kind is checked first and the loop
      // follows it only if it is an args node.
      n              = vorl_node_kind (last) == VORL_ARGS_NODE ? last : nullptr;
    }
    EXPECT_EQ (arities, c.arities) << c.argc;
    EXPECT_EQ (args_of (a), given) << c.argc;
    vorl_release_exp (vorl, a);
  }
  release_held();
  EXPECT_EQ (vorl_host_num_nodes (vorl), 0);
}

TEST_F (ExprGraphTest, LambdaChainsCountTheirLambdas)
{
  VorlNode *p1   = param ("p1");
  VorlNode *p2   = param ("p2");
  VorlNode *p3   = param ("p3");
  VorlNode *body = keep (vorl_host_node (vorl, VORL_ADD_NODE, 8, 2, p1, p2, 0));
  VorlNode *inner = keep (vorl_host_lambda (vorl, p2, body));
  VorlNode *outer = keep (vorl_host_lambda (vorl, p1, inner));
  VorlNode *top   = keep (vorl_host_lambda (vorl, p3, outer));
  // The length counts the lambda itself and those nested in its body, so it grows by one with each
  // lambda wrapped around the chain.
  EXPECT_EQ (inner->chain_length, 1);
  EXPECT_EQ (outer->chain_length, 2);
  EXPECT_EQ (top->chain_length, 3);
  EXPECT_EQ (outer->e[0], p1);
  EXPECT_EQ (outer->e[1], inner);
  EXPECT_EQ (chain_of (outer), (Nodes{ outer, inner }));
  EXPECT_EQ (chain_of (top), (Nodes{ top, outer, inner }));
  EXPECT_EQ (chain_of (body), Nodes{});
  release_held();
}

TEST_F (ExprGraphTest, ParamsComeFromTheParameterizedMap)
{
  VorlNode *p = param ("p");
  VorlNode *q = param ("q");
  VorlNode *x = var ("x");
  VorlNode *e = keep (vorl_host_node (vorl, VORL_MUL_NODE, 8, 2, p, q, 0));
  int32_t num = -1;

  // No map yet: nothing, and the map is created only on registration.
  EXPECT_EQ (params_of (e, &num), Nodes{});
  EXPECT_EQ (num, 0);
  EXPECT_EQ (vorl->parameterized_map, nullptr);
  // A param counts as its own single param, so it needs no entry in a map.
  EXPECT_EQ (params_of (p, &num), Nodes{ p });
  EXPECT_EQ (num, 1);

  VorlNode *qp[] = { q, p };
  VorlNode *pp[] = { vorl_invert_node (p) };
  // A count of zero registers nothing and must not create the map either.
  vorl_host_add_params (vorl, e, 0, qp);
  EXPECT_EQ (vorl->parameterized_map, nullptr);
  vorl_host_add_params (vorl, e, 2, qp);
  // Both the expression and the param are inverted here and still match their plain entries, so
  // the set keeps two params and its order.
  vorl_host_add_params (vorl, vorl_invert_node (e), 1, pp); // already there
  EXPECT_EQ (params_of (e, &num), (Nodes{ q, p }));
  EXPECT_EQ (num, 2);
  EXPECT_EQ (params_of (x, &num), Nodes{});
  EXPECT_EQ (num, 0);
  EXPECT_EQ (params_of (nullptr, &num), Nodes{});
  EXPECT_EQ (num, 0);
  // The map holds one reference on the expression and on each param.
  EXPECT_EQ (vorl_host_refs (e), 2);
  // The three holders are the test, the multiplication and the map.
  EXPECT_EQ (vorl_host_refs (p), 3);
  release_held();
  // Still alive through the map until the instance goes.
  EXPECT_EQ (vorl_host_num_nodes (vorl), 3);
}

TEST_F (ExprGraphTest, BindingsHoldReferencesAndFollowRebinding)
{
  VorlNode *p = param ("p");
  VorlNode *x = var ("x");
  VorlNode *y = var ("y");
  EXPECT_EQ (vorl_param_cur_assignment (p), nullptr);
  vorl_host_bind_param (vorl, p, vorl_invert_node (x));
  EXPECT_EQ (vorl_param_cur_assignment (p), vorl_invert_node (x));
  EXPECT_EQ (vorl_host_refs (x), 2);
  // A binding also holds a reference on the param, which goes back when the param is unbound
  // below.
  EXPECT_EQ (vorl_host_refs (p), 2);
  vorl_host_bind_param (vorl, p, x); // same node, other tag
  EXPECT_EQ (vorl_param_cur_assignment (p), x);
  // Rebinding to the same node must leave one reference from the binding, so the count stays at 2.
  EXPECT_EQ (vorl_host_refs (x), 2);
  vorl_host_bind_param (vorl, p, y);
  EXPECT_EQ (vorl_host_refs (x), 1);
  EXPECT_EQ (vorl_host_refs (y), 2);
  vorl_host_bind_param (vorl, p, nullptr);
  EXPECT_EQ (vorl_param_cur_assignment (p), nullptr);
  EXPECT_EQ (vorl_host_refs (y), 1);
  EXPECT_EQ (vorl_host_refs (p), 1);

  // A binding that is the only holder of its expression keeps it alive,
  // and the instance gives it back at deletion.
  VorlNode *z = vorl_host_var (vorl, 8, "z");
  vorl_host_bind_param (vorl, p, z);
  // Gives back the creating reference, so from here z lives through the binding alone.
  vorl_release_exp (vorl, z);
  release_held();
  EXPECT_EQ (vorl_host_num_nodes (vorl), 2);
  // Reading p is still valid after release_held because the binding keeps the param alive as well.
  EXPECT_EQ (vorl_param_cur_assignment (p), z);
}

TEST_F (ExprGraphTest, SlicesKeepTheirBounds)
{
  VorlNode *x = var ("x");
  VorlNode *s = keep (vorl_host_slice (vorl, vorl_invert_node (x), 6, 2));
  EXPECT_EQ (vorl_node_kind (s), VORL_SLICE_NODE);
  EXPECT_EQ (s->upper, 6);
  EXPECT_EQ (s->lower, 2);
  // Both bounds are included, so the width is 6 - 2 + 1 = 5.
  EXPECT_EQ (s->width, 5);
  EXPECT_EQ (s->e[0], vorl_invert_node (x));
  release_held();
}

std::string
dump (Vorl *vorl, VorlNode *n)
{
  char *buf   = nullptr;
  size_t size = 0;
  FILE *f     = open_memstream (&buf, &size);
  vorl_dump_vorl_node (vorl, f, n);
  // The stream has to be closed before buf and size are read, since open_memstream brings them up
  // to date on a flush or close. The buffer then belongs to the caller and is freed below.
  std::fclose (f);
  std::string s (buf, size);
  std::free (buf);
  return s;
}

TEST_F (ExprGraphTest, DumpWritesChildrenFirstAndSharedNodesOnce)
{
  VorlNode *x = var ("x");                             // 1
  VorlNode *c = keep (vorl_host_const (vorl, "0101")); // 2
  VorlNode *a = keep (vorl_host_node (vorl, VORL_AND_NODE, 4, 2, x,
                                      vorl_invert_node (c), 0)); // 3
  VorlNode *s = keep (vorl_host_slice (vorl, a, 3, 1));          // 4
  VorlNode *e = keep (vorl_host_node (vorl, VORL_CONCAT_NODE, 7, 2, s, a, 0));
  // A minus sign marks an inverted reference, as in -2 for the constant and -5 for the root. The
  // slice line gives width 3, child 3 and bounds 3 and 1. Node 3 is used by both the slice and the
  // concat but is written once.
  EXPECT_EQ (dump (vorl, vorl_invert_node (e)), "1 var 8 x\n"
                                                "2 const 4 0101\n"
                                                "3 and 4 1 -2\n"
                                                "4 slice 3 3 3 1\n"
                                                "5 concat 7 4 3\n"
                                                "root -5\n");
  // With no node, not even a root line is written.
  EXPECT_EQ (dump (vorl, nullptr), "");
  release_held();
}

TEST_F (ExprGraphTest, DeepChainsDumpWithoutRecursion)
{
  VorlNode *n = vorl_host_var (vorl, 1, nullptr);
  for (int i = 0; i < 200000; i++) {
    VorlNode *m = vorl_host_node (vorl, VORL_AND_NODE, 1, 1, n, 0, 0);
    // The new parent holds its own reference on n, so the chain stays alive through its top node
    // alone.
    vorl_release_exp (vorl, n);
    n = m;
  }
  std::string text = dump (vorl, n);
  // The variable has no name, so its line ends after the width.
  EXPECT_EQ (text.substr (0, 8), "1 var 1\n");
  // The chain has one variable and 200000 parents, so the root is number 200001, and that last
  // line is 12 characters long with its newline.
  EXPECT_EQ (text.substr (text.size() - 12), "root 200001\n");
  // Dropping the top frees the chain one node at a time; the node layer's
  // release recurses, so the chain is kept until the instance goes.
}

} // namespace
