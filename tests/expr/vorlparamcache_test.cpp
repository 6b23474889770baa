// Parameter cache tuples over stand-in graphs: what a tuple records, how
// tuples hash and order, copies, and that deleting gives every reference
// and byte back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <tuple>
#include <vector>

#include "core/containers/vorlhash.h"
#include "core/expr/vorlparamcache.h"
#include "host/vorlhost.h"
#include "host/vorlhost_graph.h"
#include "tests/support/host_fixture.hpp"
#include "tests/support/misuse.hpp"

namespace {

using Nodes = std::vector<VorlNode *>;

// The tuple hash's multiplier, as the header states it.
constexpr uint32_t HASH_FACTOR = 7334147u;

// One element at a time: g++ 12 cannot see that the count of the range
// constructor is not negative and warns of a free at an offset
// (-Wfree-nonheap-object) on some targets.
Nodes
args_of (const VorlParamCacheTuple *t)
{
  Nodes args;
  for (int32_t i = 0; i < t->num_args; i++)
    args.push_back (t->args[i]);
  return args;
}

// Sign of x: -1, 0 or 1.
int
sign (int64_t x)
{
  // Subtracts two comparison results and never x itself, so no input can overflow.
  return (x > 0) - (x < 0);
}

// A graph with a two-lambda chain whose body depends on a further param:
//   outer = lambda p1 . inner,  inner = lambda p2 . body,
//   body = add (mul p1 p2) q, and outer registered as depending on q.
class ExprTupleTest : public vorlane_test::HostFixture
{
protected:
  void
  SetUp() override
  {
    HostFixture::SetUp();
    p1    = vorl_host_param (vorl, 8, "p1");
    p2    = vorl_host_param (vorl, 8, "p2");
    q     = vorl_host_param (vorl, 8, "q");
    x     = vorl_host_var (vorl, 8, "x");
    y     = vorl_host_var (vorl, 8, "y");
    z     = vorl_host_var (vorl, 8, "z");
    mul   = vorl_host_node (vorl, VORL_MUL_NODE, 8, 2, p1, p2, 0);
    body  = vorl_host_node (vorl, VORL_ADD_NODE, 8, 2, mul, q, 0);
    inner = vorl_host_lambda (vorl, p2, body);
    outer = vorl_host_lambda (vorl, p1, inner);
    // Only outer gets an entry for q. inner has q free in its body too but no entry, which is why
    // its tuple is expected to hold y alone.
    vorl_host_add_params (vorl, outer, 1, &q);
    VorlNode *mp[] = { p1, p2 };
    vorl_host_add_params (vorl, mul, 2, mp);
    // The default bindings p1 to x, p2 to y and q to z; the expected argument lists below follow
    // from them.
    vorl_host_bind_param (vorl, p1, x);
    vorl_host_bind_param (vorl, p2, y);
    vorl_host_bind_param (vorl, q, z);
  }
  void
  TearDown() override
  {
    // Exact reverse of the creation order, so parents are released before their children, and all
    // of it before the base fixture is torn down.
    for (VorlNode *n : { outer, inner, body, mul, z, y, x, q, p2, p1 })
      vorl_release_exp (vorl, n);
    HostFixture::TearDown();
  }
  std::vector<int32_t>
  refs()
  {
    // Callers index this list by position: 0 is outer and 6 is x. Keep the order if nodes are
    // added.
    std::vector<int32_t> r;
    for (VorlNode *n : { outer, inner, body, mul, z, y, x, q, p2, p1 })
      r.push_back (vorl_host_refs (n));
    return r;
  }

  VorlNode *p1, *p2, *q, *x, *y, *z, *mul, *body, *inner, *outer;
};

TEST_F (ExprTupleTest, RecordsChainBindingsThenDependentParams)
{
  struct Case
  {
    const char *what;
    VorlNode *exp;
    Nodes args;
  };
  // For outer the expected list is x from its own p1, y from p2 of the nested lambda, then z from
  // the registered q.
  const Case cases[] = {
    { "no params", x, {} },
    { "param", q, { z } },
    { "dependent", mul, { x, y } },
    { "lambda without map entry", inner, { y } },
    { "chain and dependent", outer, { x, y, z } },
  };
  for (const Case &c : cases) {
    VorlParamCacheTuple *t = vorl_new_param_cache_tuple (vorl, c.exp);
    EXPECT_EQ (t->exp, c.exp) << c.what;
    EXPECT_EQ (args_of (t), c.args) << c.what;
    if (c.args.empty()) {
      EXPECT_EQ (t->args, nullptr) << c.what;
    }
    // Unsigned arithmetic, so the negative id of an inverted argument wraps modulo 2^32 instead of
    // overflowing. A sum ignores argument order: equal hashes don't prove equal tuples, and the
    // comparison has to tell them apart.
    uint32_t h = static_cast<uint32_t> (c.exp->id);
    for (VorlNode *a : c.args)
      h += static_cast<uint32_t> (vorl_get_id_node (a));
    EXPECT_EQ (t->hash, h * HASH_FACTOR) << c.what;
    EXPECT_EQ (vorl_hash_param_cache_tuple (t), t->hash) << c.what;
    vorl_delete_param_cache_tuple (vorl, t);
  }
}

// The node layer's chain_length sizes the tuple.  When it does not count
// the chain, a release build still writes no slot past the array, leaves
// none unset and gives every reference and byte back; a debug build stops
// (ExprTupleMisuse below).
struct MiscountCase
{
  const char *what;
  int32_t chain_length; // of outer, whose chain has 2 lambdas
  const char *message;  // the assert that stops a debug build
};

const MiscountCase MISCOUNTS[] = {
  { "a chain longer than its chain_length", 1,
    "a lambda chain longer than its chain_length" },
  { "a chain shorter than its chain_length", 3,
    "a lambda chain shorter than its chain_length" },
  { "a chain much shorter than its chain_length", 40,
    "a lambda chain shorter than its chain_length" },
};

TEST_F (ExprTupleTest, MiscountedChainFillsEverySlotItHas)
{
#ifndef NDEBUG
  GTEST_SKIP() << "a debug build stops on a miscounted chain (see misuse)";
#else
  const Nodes in_order = { x, y, z }; // outer's chain, then its param q
  for (const MiscountCase &c : MISCOUNTS) {
    SCOPED_TRACE (c.what);
    std::vector<int32_t> before = refs();
    outer->chain_length         = c.chain_length;
    VorlParamCacheTuple *t      = vorl_new_param_cache_tuple (vorl, outer);
    size_t kept = std::min<size_t> (in_order.size(), c.chain_length + 1);
    EXPECT_EQ (args_of (t), Nodes (in_order.begin(), in_order.begin() + kept));
    vorl_delete_param_cache_tuple (vorl, t);
    outer->chain_length = 2;
    EXPECT_EQ (refs(), before) << "every reference given back";
  }
#endif
}

TEST_F (ExprTupleTest, InvertedBindingsKeepTheirTagAndMakeTuplesDiffer)
{
  VorlParamCacheTuple *a = vorl_new_param_cache_tuple (vorl, outer);
  VorlParamCacheTuple *b = vorl_new_param_cache_tuple (vorl, outer);
  EXPECT_EQ (vorl_compare_param_cache_tuple (a, b), 0);
  EXPECT_EQ (vorl_hash_param_cache_tuple (a), vorl_hash_param_cache_tuple (b));

  // Only the binding of p2 changes; count and expression stay the same as in a and b.
  vorl_host_bind_param (vorl, p2, vorl_invert_node (y));
  VorlParamCacheTuple *c = vorl_new_param_cache_tuple (vorl, outer);
  EXPECT_EQ (args_of (c), (Nodes{ x, vorl_invert_node (y), z }));
  // Same count and expression: the second argument decides, y minus -y.
  EXPECT_EQ (vorl_compare_param_cache_tuple (a, c), 2 * y->id);
  EXPECT_EQ (vorl_compare_param_cache_tuple (c, a), -2 * y->id);
  // The id sums differ by twice the id of y, and an odd multiplier maps different sums modulo 2^32
  // to different hashes.
  EXPECT_NE (vorl_hash_param_cache_tuple (a), vorl_hash_param_cache_tuple (c));
  // Tuples made earlier keep the bindings they recorded.
  EXPECT_EQ (args_of (a), (Nodes{ x, y, z }));
  for (auto *t : { a, b, c })
    vorl_delete_param_cache_tuple (vorl, t);
}

TEST_F (ExprTupleTest, OrderIsCountThenExpressionThenArguments)
{
  // x has a larger id than q but fewer arguments: the count decides.
  VorlParamCacheTuple *none  = vorl_new_param_cache_tuple (vorl, x);
  VorlParamCacheTuple *none2 = vorl_new_param_cache_tuple (vorl, y);
  VorlParamCacheTuple *one   = vorl_new_param_cache_tuple (vorl, q);
  VorlParamCacheTuple *three = vorl_new_param_cache_tuple (vorl, outer);
  // Guards the next check: ordering by id first would put q before x and give a negative result,
  // while the counts give 1 - 0 = 1.
  ASSERT_GT (x->id, q->id);
  EXPECT_EQ (vorl_compare_param_cache_tuple (one, none), 1);
  EXPECT_EQ (vorl_compare_param_cache_tuple (none, three), -3);
  EXPECT_EQ (vorl_compare_param_cache_tuple (three, one), 2);
  // Both tuples have no arguments, so the expression ids decide, and the result is their plain
  // difference.
  EXPECT_EQ (vorl_compare_param_cache_tuple (none, none2), x->id - y->id);
  EXPECT_EQ (vorl_compare_param_cache_tuple (none2, none), y->id - x->id);
  for (auto *t : { none, none2, one, three })
    vorl_delete_param_cache_tuple (vorl, t);
}

TEST_F (ExprTupleTest, DeletingTupleAndCopyGivesEverythingBack)
{
  // Both baselines are taken before any tuple exists, so the later comparisons cover everything
  // the tuples took.
  std::vector<int32_t> before = refs();
  uint64_t allocated          = vorl->mm->allocated;
  VorlParamCacheTuple *t      = vorl_new_param_cache_tuple (vorl, outer);
  VorlParamCacheTuple *c      = vorl_copy_param_cache_tuple (vorl, t);
  EXPECT_NE (c->args, t->args);
  EXPECT_EQ (args_of (c), args_of (t));
  EXPECT_EQ (c->hash, t->hash);
  EXPECT_EQ (vorl_compare_param_cache_tuple (c, t), 0);
  // One reference from the tuple and one from its copy; the same holds for each recorded argument,
  // such as x.
  EXPECT_EQ (vorl_host_refs (outer), before[0] + 2);
  EXPECT_EQ (vorl_host_refs (x), before[6] + 2);

  // The original goes first, so a copy that shared its array or references would show up in the
  // next check.
  vorl_delete_param_cache_tuple (vorl, t);
  // The copy stands alone.
  EXPECT_EQ (args_of (c), (Nodes{ x, y, z }));
  vorl_delete_param_cache_tuple (vorl, c);
  EXPECT_EQ (refs(), before);
  EXPECT_EQ (vorl->mm->allocated, allocated);

  // Without arguments the copy has none either.
  VorlParamCacheTuple *e  = vorl_new_param_cache_tuple (vorl, x);
  VorlParamCacheTuple *ec = vorl_copy_param_cache_tuple (vorl, e);
  EXPECT_EQ (ec->args, nullptr);
  EXPECT_EQ (ec->num_args, 0);
  vorl_delete_param_cache_tuple (vorl, e);
  vorl_delete_param_cache_tuple (vorl, ec);
  EXPECT_EQ (refs(), before);
  EXPECT_EQ (vorl->mm->allocated, allocated);
}

TEST_F (ExprTupleTest, TuplesKeyAHashTable)
{
  VorlPtrHashTable *cache = vorl_new_ptr_hash_table (
      vorl->mm, vorl_hash_param_cache_tuple, vorl_compare_param_cache_tuple);
  VorlNode *values[] = { x, vorl_invert_node (x), y, z };
  std::vector<VorlParamCacheTuple *> keys;
  for (VorlNode *v : values) {
    vorl_host_bind_param (vorl, p1, v);
    VorlParamCacheTuple *t = vorl_new_param_cache_tuple (vorl, outer);
    // Each binding of p1 must give a new key, including x and its inversion, which differ only in
    // the sign of the id.
    ASSERT_EQ (vorl_find_in_ptr_hash_table (cache, t), nullptr);
    vorl_insert_in_ptr_hash_table (cache, t)->data.as_ptr = v;
    keys.push_back (t);
  }
  for (VorlNode *v : values) {
    vorl_host_bind_param (vorl, p1, v);
    // A separate object with the same contents as a stored key, so the lookup can succeed only
    // through the hash and compare functions, not by address.
    VorlParamCacheTuple *probe = vorl_new_param_cache_tuple (vorl, outer);
    VorlPtrHashBucket *b       = vorl_find_in_ptr_hash_table (cache, probe);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->data.as_ptr, v);
    vorl_delete_param_cache_tuple (vorl, probe);
  }
  // The table doesn't delete its keys. It goes first, while they still exist, and the loop below
  // deletes them.
  vorl_delete_ptr_hash_table (cache);
  for (auto *t : keys)
    vorl_delete_param_cache_tuple (vorl, t);
}

TEST_F (ExprTupleTest, CompareAgreesWithAModelUnderRandomBindings)
{
  // A fixed seed keeps a failure repeatable.
  std::mt19937 rng (7);
  VorlNode *pool[] = { x, y, z, vorl_invert_node (x), vorl_invert_node (y) };
  VorlNode *exps[] = { outer, inner, mul, q, x };
  using Key        = std::tuple<int32_t, int32_t, std::vector<int32_t>>;
  // std::tuple compares its members from left to right, which gives the expected order: count,
  // expression id, then signed argument ids. The vectors are compared only when the counts are
  // equal, so neither is a prefix of the other.
  std::vector<std::pair<VorlParamCacheTuple *, Key>> made;
  for (int i = 0; i < 60; i++) {
    for (VorlNode *p : { p1, p2, q })
      vorl_host_bind_param (vorl, p, pool[rng() % 5]);
    VorlParamCacheTuple *t = vorl_new_param_cache_tuple (vorl, exps[rng() % 5]);
    std::vector<int32_t> ids;
    for (VorlNode *a : args_of (t))
      ids.push_back (vorl_get_id_node (a));
    made.emplace_back (t, Key{ t->num_args, t->exp->id, ids });
  }
  // Covers all ordered pairs, so every comparison is checked in both directions and each tuple
  // also against itself.
  for (auto &[a, ka] : made)
    for (auto &[b, kb] : made) {
      int expected = ka < kb ? -1 : (kb < ka ? 1 : 0);
      // Only signs are compared, because the function returns differences such as -3 and the model
      // gives just -1, 0 or 1.
      ASSERT_EQ (sign (vorl_compare_param_cache_tuple (a, b)), expected);
      if (expected == 0) {
        ASSERT_EQ (a->hash, b->hash);
      }
    }
  for (auto &[t, k] : made)
    vorl_delete_param_cache_tuple (vorl, t);
}

TEST_F (ExprTupleTest, ArgumentDifferencesThatOverflowKeepTheirSign)
{
  // Signed ids of opposite signs near the int32 limits.
  int32_t saved_x = x->id, saved_y = y->id;
  // The arguments' signed ids become 2147483647 and -2147483646. Their difference, 4294967293,
  // would wrap to -3 in 32 bits and reverse the order.
  x->id = INT32_MAX;
  y->id = INT32_MAX - 1;
  vorl_host_bind_param (vorl, q, x);
  VorlParamCacheTuple *a = vorl_new_param_cache_tuple (vorl, q);
  vorl_host_bind_param (vorl, q, vorl_invert_node (y));
  VorlParamCacheTuple *b = vorl_new_param_cache_tuple (vorl, q);
  EXPECT_GT (vorl_compare_param_cache_tuple (a, b), 0);
  EXPECT_LT (vorl_compare_param_cache_tuple (b, a), 0);
  vorl_delete_param_cache_tuple (vorl, a);
  vorl_delete_param_cache_tuple (vorl, b);
  // The real ids are put back before the fixture releases the nodes.
  x->id = saved_x;
  y->id = saved_y;
}

using ExprTupleMisuse = vorlane_test::SkipWithoutAsserts<ExprTupleTest>;

TEST_F (ExprTupleMisuse, MiscountedChainStopsADebugBuild)
{
  std::vector<vorlane_test::MisuseCase> cases;
  for (const MiscountCase &c : MISCOUNTS)
    cases.push_back ({ c.what, c.message, [this, &c] {
                        outer->chain_length = c.chain_length;
                        vorl_new_param_cache_tuple (vorl, outer);
                      } });
  vorlane_test::expect_stops (cases);
}

} // namespace
